// Request payloads built for each letter.
#include <gtest/gtest.h>

#include <vector>

#include "codec/data.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Op = int (TData::*)(int, uint8_t*, int);

// Fills the buffer with 0xEE so stray writes would show, calls the member in build mode and keeps
// only the returned number of bytes.
Bytes Build(TData& data, Op op, int parameter = 0) {
  Bytes buffer(kCodecBufferSize, 0xEE);
  const int length = (data.*op)(cmBuild, buffer.data(), parameter);
  buffer.resize(length);
  return buffer;
}
}  // namespace

TEST(RequestPayload, FixedRequestsByLetter) {
  struct Case {
    const char* letter;
    Op op;
    Bytes payload;
  };
  // These requests need no state, so each letter's member builds a fixed payload.
  const Case cases[] = {
      {"A", &TData::AnData, {0, 22, 0}},       {"C", &TData::ConfigData, {13}},
      {"F", &TData::QueueData, {33}},          {"I", &TData::InfoData, {2}},
      {"V", &TData::MailboxListData, {0, 14, 0}}, {"X", &TData::SwData, {14}},
      {"x", &TData::PortStructData, {0, 40, 0}},
  };
  TData data;
  for (const Case& c : cases) EXPECT_EQ(Build(data, c.op), c.payload) << c.letter;
}

TEST(RequestPayload, BillingAsksAgainWithFiveAfterStartAndAfterAFailedAppend) {
  struct Case {
    bool ResumePending, WriteFailed;
    uint8_t Command;
  };
  // Command 5 is sent when a resume is pending or the last append failed; otherwise the command is
  // 4.
  const Case cases[] = {{true, false, 5}, {true, true, 5}, {false, true, 5}, {false, false, 4}};
  for (const Case& c : cases) {
    TData data;
    EXPECT_TRUE(data.BillingResumePending) << "a new codec resumes";
    data.BillingResumePending = c.ResumePending;
    data.BillingWriteFailed = c.WriteFailed;
    EXPECT_EQ(Build(data, &TData::BillingData), Bytes{c.Command}) << c.ResumePending << c.WriteFailed;
  }
}

TEST(RequestPayload, FiveStatusPollsReadSlotsZeroToThreeThenZero) {
  TData data;
  // Each build uses the next slot, and after slot 3 it wraps to 0.
  for (uint8_t slot : {0, 1, 2, 3, 0}) EXPECT_EQ(Build(data, &TData::StatusPollData), (Bytes{0, 1, slot}));
}

TEST(RequestPayload, ClipRequestSubtractsThePortBase) {
  TData data;
  data.FInfo[2] = 3;
  // The base is FInfo[2], which is 3, so parameter 5 gives 5 - 3 = 2. Parameter 1 gives 1 - 3 =
  // -2, which one byte holds as 254.
  EXPECT_EQ(Build(data, &TData::ClipUdataData, 5), (Bytes{0, 47, 2}));
  EXPECT_EQ(Build(data, &TData::ClipUdataData, 1), (Bytes{0, 47, 254}));  // one byte
}

TEST(RequestPayload, PersonalAsksForBlockIndex) {
  TData data;
  data.FBlockIndex = 7;
  EXPECT_EQ(Build(data, &TData::PersonalData), (Bytes{0, 25, 7}));
}

TEST(RequestPayload, ShortMemAsksOnlyForNeededBlocksAndNeverPastBlock65) {
  TData data;
  // FInfo[3] is zero, so there are no Personal records and the build returns length 0.
  EXPECT_EQ(Build(data, &TData::ShortMemData), Bytes{});  // no Personal records: none needed
  data.FInfo[3] = 1;
  uint8_t* record = data.FPersonal.Block(0);
  // The pointer is read high byte first, so 0x01, 0x00 is 256. That lies in block 1, so at
  // FBlockIndex 1 the request asks for structure 24 block 1.
  record[0] = 0x01, record[1] = 0x00;  // pointer 256 lies in block 1
  data.FBlockIndex = 1;
  EXPECT_EQ(Build(data, &TData::ShortMemData), (Bytes{0, 24, 1}));
  // No record needs block 3, so nothing is asked for.
  data.FBlockIndex = 3;
  EXPECT_EQ(Build(data, &TData::ShortMemData), Bytes{});
  // Pointer 15600 would fall in "block 66", which does not exist.
  record[0] = 15600 >> 8, record[1] = 15600 & 0xFF;
  data.FBlockIndex = 66;
  EXPECT_EQ(Build(data, &TData::ShortMemData), Bytes{});
}

TEST(RequestPayload, MailboxCountsCarryFourCountersPerEntryInListOrder) {
  TData data;
  Bytes buffer(kCodecBufferSize);
  EXPECT_EQ(data.MailboxCountsData(buffer.data()), 3);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), (Bytes{1, 17, 0}));

  Bytes list = {0, 14, 0, 1, 0, 0, 0, 2, 0, 0, 0};
  data.MailboxListData(cmDecode, list.data(), static_cast<int>(list.size()));
  data.SetMailboxCounts("2", 1, 2, 3, 4);
  ASSERT_EQ(data.MailboxCountsData(buffer.data()), 11);
  // Each entry adds four bytes in list order, as sms, voice, fax, flag. Entry "1" is all zeros,
  // and entry "2" (set with sms 1, fax 2, voice 3, flag 4) gives 1, 3, 2, 4, for 3 + 2 × 4 = 11
  // bytes.
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 11), (Bytes{1, 17, 0, 0, 0, 0, 0, 1, 3, 2, 4}));
}

TEST(RequestPayload, FullMailboxTableFitsIn227Bytes) {
  TData data;
  Bytes list = {0, 14, 0};
  for (int i = 0; i < 70; ++i) list.insert(list.end(), {1, 2, 3, 4});
  data.MailboxListData(cmDecode, list.data(), static_cast<int>(list.size()));
  Bytes buffer(kCodecBufferSize);
  // 227 is 3 header bytes plus 56 entries of four bytes, so not all 70 offered entries are
  // carried.
  EXPECT_EQ(data.MailboxCountsData(buffer.data()), 227);
}

TEST(RequestPayload, StructureOneWriteEmptiesTheSlot) {
  TData data;
  Bytes buffer(kCodecBufferSize, 0xEE);
  // The payload is the header 1, 1 and the slot, followed by zeros up to 254 bytes. The 0xEE left
  // at index 254 shows that nothing beyond is touched.
  ASSERT_EQ(data.BuildStructureOneWrite(buffer.data(), 2), 254);
  Bytes expected(254, 0);
  expected[0] = 1, expected[1] = 1, expected[2] = 2;
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 254), expected);
  EXPECT_EQ(buffer[254], 0xEE);
}

TEST(RequestPayload, NoBufferBuildsNothing) {
  TData data;
  EXPECT_EQ(data.AnData(cmBuild, nullptr), 0);
  EXPECT_EQ(data.StatusPollData(cmBuild, nullptr), 0);
  // With no buffer, StatusPollData returns 0 before using up a slot.
  EXPECT_EQ(data.NextStatusSlot(), 0);  // the slot is not spent
  EXPECT_EQ(data.MailboxCountsData(nullptr), 0);
}

// The RestartTimerShorts hook runs only for a write (first byte 1) of structure 13, 18 or 24 while
// a desk is set. {1, 24} counts even without an index. A lone byte, an empty payload, other
// structures, a read (first byte 0) or no desk never restart it.
TEST(NoteStructureWrite, RestartsTimerShortsOnlyForWritesOf13_18_24InCallControlMode) {
  // Serves only as a non-null desk; its calls do nothing.
  struct FakeDesk : IDeskCalls {
    void PutLines(int, const char*) override {}
    void PutInfo(const uint8_t*) override {}
    void PutPorts(const uint8_t*) override {}
    void PutStates(int, const uint8_t*) override {}
    void PutCLIP(int, const char*) override {}
    void PutFront(int, const uint8_t*) override {}
    void PutShorts(const uint8_t*, const uint8_t*) override {}
  } desk;
  int restarts = 0;
  TDataHooks hooks;
  hooks.RestartTimerShorts = [&] { ++restarts; };
  TData data(hooks);
  struct Case {
    Bytes payload;
    bool deskMode;
    int restarts;
  };
  const Case cases[] = {
      {{1, 13, 0}, true, 1}, {{1, 18, 0, 5}, true, 1}, {{1, 24, 3}, true, 1},
      {{1, 24}, true, 1},    {{1, 25, 0}, true, 0},    {{0, 24, 0}, true, 0},
      {{1}, true, 0},        {{}, true, 0},            {{1, 13, 0}, false, 0},
  };
  for (const Case& c : cases) {
    restarts = 0;
    data.SetDesk(c.deskMode ? &desk : nullptr);
    data.NoteStructureWrite(c.payload.data(), static_cast<int>(c.payload.size()));
    EXPECT_EQ(restarts, c.restarts) << testing::PrintToString(c.payload);
  }
}

// Sequences of replies and requests through TData's block operations, in
// call-control mode with a desk that reads everything it is handed. Input:
// records of [operation, block index, length, length bytes].
// Properties: a decoded store never exceeds its size and holds what the
// reply carried; a builder writes only the bytes it reports, as many as its
// request has; each operation changes only its own store; an error status
// comes back as the result; a series goes on exactly while blocks follow.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codec/data.h"
#include "fuzz_check.h"
#include "vesta/desksrvr.h"

namespace {
volatile uint8_t sink;

void Touch(const void* bytes, size_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < length; ++i) sink = sink ^ p[i];
}

// Reads exactly what the contract lets the library read.
class ReadingDesk : public IDeskCalls {
 public:
  void PutLines(int count, const char* numbers) override {
    FUZZ_CHECK(count >= 0 && count <= TMailboxTable::kCapacity);
    Touch(numbers, 4 * static_cast<size_t>(count));
  }
  void PutInfo(const uint8_t* info7) override { Touch(info7, 7); }
  void PutPorts(const uint8_t* ports144) override { Touch(ports144, 144); }
  void PutStates(int count, const uint8_t* states) override {
    FUZZ_CHECK(count >= 0 && count <= 64);
    Touch(states, 4 * static_cast<size_t>(count));
  }
  void PutCLIP(int, const char* clip) override { Touch(clip, std::strlen(clip) + 1); }
  void PutFront(int, const uint8_t* front) override { Touch(front, DESK_FRONT_SIZE); }
  void PutShorts(const uint8_t* shortMem, const uint8_t* personal) override {
    Touch(shortMem, DESK_SHORTMEM_SIZE);
    Touch(personal, DESK_PERSONAL_RECORDS * DESK_PERSONAL_POINTERS * 2);
  }
};

using Op = int (TData::*)(int, uint8_t*, int);

// What each operation may change, builds and answers.
struct OpRow {
  Op Operation;
  const char* DecodedStore;  // the store a reply fills, or nullptr
  int MaxRequest;            // bytes of its request (builders of 0 or 3 say 3)
  bool ReturnsStatus;        // an error status comes back as the result
};

const OpRow kOps[] = {
    {&TData::AnData, "an", 3, false},
    {&TData::ConfigData, "config", 1, true},
    {&TData::QueueData, nullptr, 1, true},
    {&TData::InfoData, "info", 1, true},
    {&TData::StatusPollData, nullptr, 3, false},
    {&TData::BillingData, nullptr, 1, false},
    {&TData::MailboxListData, "mailboxes", 3, false},
    {&TData::SwData, "sw", 1, false},
    {&TData::ClipUdataData, nullptr, 3, true},
    {&TData::PersonalData, "personal", 3, false},
    {&TData::ShortMemData, "shortmem", 3, false},
    {&TData::PortStructData, "portstruct", 3, true},
    {&TData::CommCommandData, nullptr, kMaxCommCommandPayload, true},
};
constexpr size_t kOpCount = std::size(kOps);
constexpr int kModes[] = {cmBuild, cmDecode, cmSkip};
constexpr uint8_t kCanary = 0xA5;

std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// Every store of the codec by name, as bytes.
std::map<std::string, std::string> Stores(const TData& codec) {
  std::map<std::string, std::string> s;
  s["config"] = Bytes(codec.FConfig.data(), codec.FConfig.size());
  s["info"] = Bytes(codec.FInfo.data(), codec.FInfo.size());
  s["an"] = Bytes(codec.FAnData.Data(), codec.FAnData.Length()) + std::to_string(codec.FAnData.Length());
  s["sw"] = Bytes(codec.FSwData.Data(), codec.FSwData.Length()) + std::to_string(codec.FSwData.Length());
  s["portstruct"] = Bytes(codec.FPortStruct.data(), codec.FPortStruct.size());
  s["personal"] = Bytes(codec.FPersonal.Data(), kPersonalRecords * kPersonalRecordSize);
  s["shortmem"] = Bytes(codec.FShortMem.Data(), kShortMemBlocks * kShortMemBlockSize);
  std::string mailboxes = std::to_string(codec.FMailboxes.Count());
  for (int i = 0; i < codec.FMailboxes.Count(); ++i)
    mailboxes += Bytes(&codec.FMailboxes.Entry(i), sizeof(TMailboxEntry));
  s["mailboxes"] = mailboxes;
  std::string ring = std::to_string(codec.FCommRing.NextSlot());
  for (int i = 0; i < TCommRing::kSlots; ++i) ring += Bytes(codec.FCommRing.Slot(i), sizeof(TStates));
  s["ring"] = ring;
  s["slot"] = std::to_string(codec.NextStatusSlot());
  s["block"] = std::to_string(codec.FBlockIndex);
  s["billing"] = std::to_string(codec.BillingWriteFailed);
  return s;
}

void CheckOnlyChanged(const std::map<std::string, std::string>& before, const TData& codec,
                      std::set<std::string> allowed) {
  for (const auto& [name, bytes] : Stores(codec))
    if (!allowed.count(name)) FUZZ_CHECK(before.at(name) == bytes);
}

void CheckBuild(TData& codec, const OpRow& row, int parameter) {
  std::vector<uint8_t> buffer(kCodecBufferSize, kCanary);
  const int length = (codec.*row.Operation)(cmBuild, buffer.data(), parameter);
  FUZZ_CHECK(length >= 0 && length <= row.MaxRequest);
  FUZZ_CHECK(std::all_of(buffer.begin() + length, buffer.end(), [](uint8_t b) { return b == kCanary; }));
  if (row.Operation == &TData::ShortMemData) FUZZ_CHECK((length > 0) == codec.ShortMemUsed(codec.FBlockIndex));
}

void CheckDecode(TData& codec, const OpRow& row, const std::vector<uint8_t>& reply, int result) {
  const size_t n = reply.size();
  if (row.ReturnsStatus && n > 0 && reply[0] != 0) FUZZ_CHECK(result == reply[0]);
  FUZZ_CHECK(result >= 0 && result <= 255);
  if (row.Operation == &TData::AnData || row.Operation == &TData::SwData) {
    const uint8_t* kept = row.Operation == &TData::AnData ? codec.FAnData.Data() : codec.FSwData.Data();
    const size_t length = row.Operation == &TData::AnData ? codec.FAnData.Length() : codec.FSwData.Length();
    const size_t capacity = row.Operation == &TData::AnData ? 256 : 12;
    FUZZ_CHECK(length == std::min(n, capacity));
    FUZZ_CHECK(std::equal(kept, kept + length, reply.begin()));
  }
  if (row.Operation == &TData::MailboxListData && n > 0 && reply[0] == 0)
    FUZZ_CHECK(codec.FMailboxes.Count() ==
               std::min<int>(static_cast<int>(n >= 3 ? (n - 3) / 4 : 0), TMailboxTable::kCapacity));
  if (row.Operation == &TData::ShortMemData && n > 0 && reply[0] == 0)
    FUZZ_CHECK(result == (codec.FBlockIndex < kShortMemBlocks ? BlockMore : BlockDone));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadingDesk desk;
  TData codec;
  codec.SetDesk(&desk);
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t selector = data[at];
    codec.FBlockIndex = static_cast<int8_t>(data[at + 1]);
    const size_t length = std::min<size_t>(data[at + 2] * 2, size - at - 3);
    // A copy sized exactly, so any read past the reply is caught.
    std::vector<uint8_t> reply(data + at + 3, data + at + 3 + length);
    at += 3 + length;

    const auto before = Stores(codec);
    const OpRow& row = kOps[selector % kOpCount];
    const int mode = kModes[(selector / kOpCount) % 3];
    if (selector >= 240) {
      TStates record{};
      if (!reply.empty()) std::memcpy(&record, reply.data(), std::min(reply.size(), sizeof record));
      const int slot = codec.AddCommCommand(record);
      FUZZ_CHECK(slot >= 0 && slot < TCommRing::kSlots);
      CheckOnlyChanged(before, codec, {"ring"});
      CheckBuild(codec, kOps[kOpCount - 1], slot);
    } else if (mode == cmBuild) {
      CheckBuild(codec, row, static_cast<int>(length));
      CheckOnlyChanged(before, codec, {row.Operation == &TData::StatusPollData ? "slot" : ""});
    } else {
      const int result = (codec.*row.Operation)(mode, reply.data(), static_cast<int>(reply.size()));
      if (mode == cmDecode) CheckDecode(codec, row, reply, result);
      if (mode == cmSkip && row.Operation == &TData::ShortMemData)
        FUZZ_CHECK(result == (codec.FBlockIndex < kShortMemBlocks ? BlockMore : BlockDone));
      if (mode == cmSkip && row.Operation == &TData::PersonalData)
        FUZZ_CHECK(result == (codec.FBlockIndex < codec.PersonalCount() - 1 ? BlockMore : BlockDone));
      CheckOnlyChanged(before, codec, {mode == cmDecode && row.DecodedStore ? row.DecodedStore : ""});
    }
    std::vector<uint8_t> counts(kCodecBufferSize);
    FUZZ_CHECK(codec.MailboxCountsData(counts.data()) == 3 + 4 * codec.FMailboxes.Count());
    FUZZ_CHECK(codec.FMailboxes.Count() <= TMailboxTable::kCapacity);
    FUZZ_CHECK(codec.FAnData.Length() <= 256 && codec.FSwData.Length() <= 12);
  }
  return 0;
}

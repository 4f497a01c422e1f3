// Answer layouts of every request the agent sends, read the way the agent
// reads them.
#include <gtest/gtest.h>

#include "digit_codes.h"
#include "request_handler.h"
#include "scenario.h"
#include "short_numbers.h"

namespace {

using namespace exchange;

// Each test gets its own fixture, so the handler works on this member: tests change model before
// asking and read stored writes back from it.
class ExchangeAnswers : public ::testing::Test {
 protected:
  // model is declared before handler, so it is built first and is ready when the handler is given
  // it; Ask always passes 0 as the time argument.
  ExchangeAnswers() : model(DefaultScenario().Model), handler(model, ExchangeClock{}) {}
  std::vector<uint8_t> Ask(std::vector<uint8_t> request) { return handler.Answer(request, 0); }

  ExchangeModel model;
  RequestHandler handler;
};

// Every answer starts with a status byte, so the field at place n of a block is read at 1 + n.
TEST_F(ExchangeAnswers, ConfigurationAndInformationLetTheAgentGoOn) {
  const auto config = Ask({kCmdConfig});
  ASSERT_EQ(config.size(), 1u + kConfigSize);
  EXPECT_EQ(config[0], kStatusOk);
  EXPECT_EQ(config[1 + 4], 2);   // the agent stops polling for anything else
  EXPECT_EQ(config[1 + 5], 0);   // and asks the user for anything but 0

  const auto info = Ask({kCmdInfo});
  ASSERT_EQ(info.size(), 1u + kInfoSize);
  EXPECT_EQ(info[0], kStatusOk);
  EXPECT_EQ(info[1 + 2], 0);                                        // port base
  EXPECT_EQ(info[1 + 3], static_cast<uint8_t>(model.Personal.size()));
}

// A structure read answers status, structure and index as asked, then the content, hence 3 plus
// the content size; each index chosen is in range for the default model.
TEST_F(ExchangeAnswers, StructureReadsCarryHeaderAndLayout) {
  struct Case {
    uint8_t Structure, Index;
    size_t ContentSize;
  } cases[] = {
      {kStructPortStates, 0, 4 * model.Ports.size()},
      {kStructPortStruct, 0, kPortStructSize},
      {kStructMailboxes, 0, kMailboxDigits * model.Mailboxes.size()},
      {kStructPersonal, 2, kPersonalSize},
      {kStructShortMem, 65, kShortBlockSize},
      {kStructClip, 3, 8 + 1},   // no caller data: the ending 0 only
  };
  for (const auto& c : cases) {
    const auto answer = Ask({kCmdReadStructure, c.Structure, c.Index});
    ASSERT_EQ(answer.size(), 3 + c.ContentSize) << "structure " << int(c.Structure);
    EXPECT_EQ(answer[0], kStatusOk);
    EXPECT_EQ(answer[1], c.Structure);
    EXPECT_EQ(answer[2], c.Index);
  }
}

// An index equal to a structure's record count is one past its end and gets no such record.
TEST_F(ExchangeAnswers, ReadsOutsideAStructureAreErrors) {
  const std::vector<std::vector<uint8_t>> requests{
      {kCmdReadStructure, kStructShortMem, kShortBlockCount},
      {kCmdReadStructure, kStructPersonal, static_cast<uint8_t>(model.Personal.size())},
      {kCmdReadStructure, kStructClip, static_cast<uint8_t>(model.Ports.size())},
      {kCmdReadStructure, kStructSlots, kSlotCount},
      {kCmdReadStructure, 99, 0},   // never written
  };
  for (const auto& request : requests)
    EXPECT_EQ(Ask(request), std::vector<uint8_t>{kStatusNoSuchRecord}) << int(request[1]);
  // A read with no index byte is a length fault, not a missing record, and writes to the port
  // states are refused as read only.
  EXPECT_EQ(Ask({kCmdReadStructure, kStructPortStates}), std::vector<uint8_t>{kStatusBadLength});
  EXPECT_EQ(Ask({0x63}), std::vector<uint8_t>{kStatusUnknownCommand});
  // An empty request has no command byte and is treated as an unknown command.
  EXPECT_EQ(Ask({}), std::vector<uint8_t>{kStatusUnknownCommand});
  EXPECT_EQ(Ask({kCmdWriteStructure, kStructPortStates, 0, 1}), std::vector<uint8_t>{kStatusReadOnly});
}

// Each number fills a group of four bytes here: '201' becomes 2, 10, 1 and an ending 0, since the
// digit 0 is sent as 10 and a 0 byte can end a shorter number, while '1#*0' fills its group with
// 1, 12, 11, 10.
TEST_F(ExchangeAnswers, MailboxNumbersAreDigitCodesTheAgentDecodes) {
  model.Mailboxes = {"201", "1#*0"};
  const auto answer = Ask({kCmdReadStructure, kStructMailboxes, 0});
  const std::vector<uint8_t> expected{0, kStructMailboxes, 0, 2, 10, 1, 0, 1, 12, 11, 10};
  EXPECT_EQ(answer, expected);
}

TEST_F(ExchangeAnswers, PersonalPointersReachTheirShortNumbersThroughBlockReads) {
  // Rebuild the short-number memory from structure 24 block reads, as the
  // agent does, and follow every pointer of every Personal record.
  std::vector<uint8_t> memory;
  // Blocks are read in order and their contents past the 3 header bytes are joined, so a pointer
  // can be followed across block borders in the joined copy.
  for (int block = 0; block < kShortBlockCount; ++block) {
    const auto answer = Ask({kCmdReadStructure, kStructShortMem, static_cast<uint8_t>(block)});
    memory.insert(memory.end(), answer.begin() + 3, answer.end());
  }
  // Entries are read from a separate model holding only the joined copy, so the pointers are
  // followed through what the block reads returned, not through the handler's model.
  ExchangeModel rebuilt;
  rebuilt.ShortMem = memory;
  const auto info = Ask({kCmdInfo});
  std::vector<std::string> found;
  // info[1 + 3] is the Personal record count from the information answer, as the agent learns it.
  for (int n = 0; n < info[1 + 3]; ++n) {
    const auto record = Ask({kCmdReadStructure, kStructPersonal, static_cast<uint8_t>(n)});
    for (int k = 0; k < kPointersPerPersonal; ++k) {
      // Pointers take two bytes each, high byte first, right after the 3 header bytes; kNoEntry
      // marks an unused one.
      const uint16_t pointer = static_cast<uint16_t>(record[3 + 2 * k] << 8 | record[4 + 2 * k]);
      if (pointer == kNoEntry) continue;
      const ShortNumber entry = ReadShortEntry(rebuilt, pointer);
      found.push_back(entry.Name + "=" + entry.Number);
    }
  }
  // The expected order is record order, then pointer order within each record.
  const std::vector<std::string> expected{"Reception=100",  "Service desk=0222333444",
                                          "Taxi=0601999888", "Home=0601234567",
                                          "Office=0222111000", "Night line=*21#"};
  EXPECT_EQ(found, expected);
}

TEST_F(ExchangeAnswers, MessageSlotIsReadAndEmptiedByTheClearingWrite) {
  // Slot 0 of the default scenario holds a message whose kind letter is 'I'.
  const auto full = Ask({kCmdReadStructure, kStructSlots, 0});
  ASSERT_GT(full.size(), 4u);
  EXPECT_EQ(full[3], 'I');
  // Past the header and the kind letter, the text's lines are split by newlines.
  const std::string text(full.begin() + 4, full.end());
  EXPECT_EQ(text, "operator@example.com\nExchange alarm\nFan 2 runs slow");

  std::vector<uint8_t> clearing{kCmdWriteStructure, kStructSlots, 0};
  clearing.resize(3 + kSlotSize, 0);   // what the agent sends: 254 bytes
  // After the clearing write the slot reads back as kind 0 with no text.
  EXPECT_EQ(Ask(clearing), std::vector<uint8_t>{kStatusOk});
  EXPECT_EQ(Ask({kCmdReadStructure, kStructSlots, 0}),
            (std::vector<uint8_t>{kStatusOk, kStructSlots, 0, 0}));
  // An empty slot reads as kind 0 from the start too.
  EXPECT_EQ(Ask({kCmdReadStructure, kStructSlots, 3}),
            (std::vector<uint8_t>{kStatusOk, kStructSlots, 3, 0}));
}

TEST_F(ExchangeAnswers, WritesAreStoredAndReadBack) {
  // Mailbox counts as the agent's 'M' sends them, one 4-byte group each.
  const std::vector<uint8_t> counts{1, 0, 2, 0, 0, 0, 0, 0, 3, 1, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> write{kCmdWriteStructure, kStructMailboxCounts, 0};
  write.insert(write.end(), counts.begin(), counts.end());
  EXPECT_EQ(Ask(write), std::vector<uint8_t>{kStatusOk});
  // The handler stores the written bytes exactly as sent.
  EXPECT_EQ(model.MailboxCounts, counts);
  // A write with no content bytes is answered OK as well.
  EXPECT_EQ(Ask({kCmdWriteStructure, kStructMailboxCounts, 0}), std::vector<uint8_t>{kStatusOk});
  // Counts for more mailboxes than there are, or half a group: refused.
  write.resize(3 + 4 * 5, 0);
  EXPECT_EQ(Ask(write), std::vector<uint8_t>{kStatusBadLength});
  // Two content bytes are half a group.
  EXPECT_EQ(Ask({kCmdWriteStructure, kStructMailboxCounts, 0, 1, 2}),
            std::vector<uint8_t>{kStatusBadLength});

  // A structure the exchange gives no meaning to keeps what was written.
  EXPECT_EQ(Ask({kCmdWriteStructure, 13, 4, 9, 8, 7}), std::vector<uint8_t>{kStatusOk});
  // An unknown structure keeps each index apart: index 4 reads back its three bytes, while index
  // 5, never written, is no such record.
  EXPECT_EQ(Ask({kCmdReadStructure, 13, 4}), (std::vector<uint8_t>{0, 13, 4, 9, 8, 7}));
  EXPECT_EQ(Ask({kCmdReadStructure, 13, 5}), std::vector<uint8_t>{kStatusNoSuchRecord});
}

TEST_F(ExchangeAnswers, CallerDataOfARingingPort) {
  model.Ports[2].State = kPortRinging;
  model.Ports[2].Flags = kFlagCallerData;
  model.Ports[2].Caller = "0601*5";
  const auto answer = Ask({kCmdReadStructure, kStructClip, 2});
  // The answer is the header, the port's 8-byte record, one code per caller digit and an ending 0,
  // so the caller's codes begin at 3 + 8 = 11.
  ASSERT_EQ(answer.size(), 3u + 8 + 6 + 1);
  EXPECT_EQ(answer[3], kPortRinging);
  EXPECT_EQ(DecodeNumber(answer.data() + 11, static_cast<int>(answer.size()) - 11), "0601*5");
  EXPECT_EQ(answer.back(), 0);

  // Port states give each port four bytes: its state first and its flags in the last byte.
  const auto states = Ask({kCmdReadStructure, kStructPortStates, 0});
  EXPECT_EQ(states[3 + 4 * 2], kPortRinging);
  EXPECT_EQ(states[3 + 4 * 2 + 3], kFlagCallerData);

  const auto queue = Ask({kCmdQueue});
  EXPECT_EQ(queue, (std::vector<uint8_t>{kStatusOk, 1, 2, 1}));
}

// The index asked counts from the port base in info byte 2: the port answered is base + index,
// kept in one byte.
TEST_F(ExchangeAnswers, ClipIndexCountsFromThePortBase) {
  // Aux1 of port i becomes 100 + i, so answer[4], the record's second byte, tells which port
  // answered.
  for (size_t i = 0; i < model.Ports.size(); ++i) model.Ports[i].Aux1 = static_cast<uint8_t>(100 + i);
  const int ports = static_cast<int>(model.Ports.size());
  struct Case {
    uint8_t Base, Index;
    int Port;   // the port answered, -1 for no such record
  } cases[] = {
      {0, 0, 0},
      {0, 5, 5},
      {3, 0, 3},
      {3, 2, 5},
      {3, static_cast<uint8_t>(ports - 4), ports - 1},
      {3, static_cast<uint8_t>(ports - 3), -1},
      {3, 254, -1},   // port 1 asked with base 3: the index wraps in its byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("base " + std::to_string(c.Base) + " index " + std::to_string(c.Index));
    // Info[2] is the port base that the information answer carries.
    model.Info[2] = c.Base;
    const auto answer = Ask({kCmdReadStructure, kStructClip, c.Index});
    if (c.Port < 0) {
      EXPECT_EQ(answer, std::vector<uint8_t>{kStatusNoSuchRecord});
      continue;
    }
    ASSERT_GE(answer.size(), 3u + 8);
    EXPECT_EQ(answer[2], c.Index) << "the index as asked";
    EXPECT_EQ(answer[3 + 1], 100 + c.Port);
  }
}

// 58 s before midnight plus the 3000 ms passed to Answer crosses into the next day, so the time
// reads 0 h 0 min 1 s and the date moves one day on.
TEST_F(ExchangeAnswers, SwRecordFitsTheAgentsStore) {
  model.Ports[0].State = kPortTalking;
  ExchangeClock clock(CivilTime{2026, 3, 1, 23, 59, 58});
  RequestHandler timed(model, clock);
  const auto sw = timed.Answer({kCmdSwRecord}, 3000);   // three seconds later
  ASSERT_EQ(sw.size(), 12u);
  EXPECT_EQ(sw[0], kStatusOk);
  // Byte 1 is the port count and byte 2 the busy count; only port 0 is made talking here.
  EXPECT_EQ(sw[1], model.Ports.size());
  EXPECT_EQ(sw[2], 1);   // busy ports
  const std::vector<uint8_t> clockBytes(sw.begin() + 4, sw.begin() + 10);
  EXPECT_EQ(clockBytes, (std::vector<uint8_t>{0, 0, 1, 2, 3, 26}));   // 00:00:01 2.3.26
}

TEST_F(ExchangeAnswers, CallControlCommandsAreAcknowledged) {
  const std::vector<std::vector<uint8_t>> commands{
      {kCmdCallControl, 1, 83},
      {kCmdCallControl, 1, 1, 2, 3, 10, 11, 12, 0, 0},   // dial
      {kCmdTakeFromQueue, 0, 2},
      {kCmdShortNumber, 4, 7, 3, 'a', 'b', 2, 5},
      {kCmdTakeFromHold, 3, 0},
  };
  for (const auto& command : commands)
    EXPECT_EQ(Ask(command), std::vector<uint8_t>{kStatusOk}) << int(command[0]);
  // Each acknowledged command is kept in model.CallCommands, one entry per request.
  EXPECT_EQ(model.CallCommands.size(), commands.size());
  // A call-control request needs at least a port byte and a command byte; port 200 lies outside
  // the model's ports.
  EXPECT_EQ(Ask({kCmdCallControl, 1}), std::vector<uint8_t>{kStatusBadLength});
  EXPECT_EQ(Ask({kCmdCallControl, 200, 83}), std::vector<uint8_t>{kStatusNoSuchRecord});
}

// One call-control case: the command sent and the states of ports 0 to 3 set before it and
// expected after it.
struct CallEffect {
  const char* Name;
  std::vector<uint8_t> Command;
  std::vector<uint8_t> StatesBefore, StatesAfter;   // ports 0 to 3
};

// The operator's commands act on the ports the way the panel shows them.
TEST_F(ExchangeAnswers, CallControlCommandsChangeThePorts) {
  // Queue positions count ports in state 8 in port order: with 8, 0, 8, 8, position 1 is port 2,
  // which goes to 2; with 8, 0, 8, 0 only positions 0 and 1 exist, so 3 changes nothing. Command
  // 87 flips a port between 2 and 3 each time it is sent.
  const CallEffect cases[] = {
      {"take the second queued call", {kCmdTakeFromQueue, 0, 1}, {8, 0, 8, 8}, {8, 0, 2, 8}},
      {"an empty queue position", {kCmdTakeFromQueue, 0, 3}, {8, 0, 8, 0}, {8, 0, 8, 0}},
      {"park", {kCmdCallControl, 1, 87}, {0, 2, 0, 0}, {0, 3, 0, 0}},
      {"park again takes it back", {kCmdCallControl, 1, 87}, {0, 3, 0, 0}, {0, 2, 0, 0}},
      {"take from hold", {kCmdTakeFromHold, 0, 2}, {0, 0, 3, 0}, {0, 0, 2, 0}},
      {"take from a port not on hold", {kCmdTakeFromHold, 0, 2}, {0, 0, 8, 0}, {0, 0, 8, 0}},
      {"dial from an idle port", {kCmdCallControl, 3, 1, 2, 3, 0, 0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}},
      {"speaker changes no port", {kCmdCallControl, 1, 83}, {0, 2, 0, 0}, {0, 2, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Ports past 3 are set to 2 so that only ports 0 to 3 are in the states the cases look for.
    for (size_t i = 0; i < model.Ports.size(); ++i) model.Ports[i].State = i < 4 ? c.StatesBefore[i] : 2;
    EXPECT_EQ(Ask(c.Command), std::vector<uint8_t>{kStatusOk});
    std::vector<uint8_t> after;
    for (size_t i = 0; i < 4; ++i) after.push_back(model.Ports[i].State);
    EXPECT_EQ(after, c.StatesAfter);
  }
}

TEST_F(ExchangeAnswers, ATransferredCallRingsAtTheNextIdlePortWithItsCaller) {
  // Port 3 is left as the only idle port, so it must be the one that rings.
  for (auto& port : model.Ports) port.State = kPortTalking;
  // Port 1 is rebuilt whole, keeping its number, as a talking port with caller data.
  model.Ports[1] = {model.Ports[1].Number, kPortTalking, 0, 0, kFlagCallerData, "0601999888"};
  model.Ports[2].State = kPortTalking;
  model.Ports[3].State = kPortIdle;
  // Port 1 goes idle and loses its caller, while port 3 rings with the same flag and caller.
  EXPECT_EQ(Ask({kCmdCallControl, 1, 88}), std::vector<uint8_t>{kStatusOk});
  EXPECT_EQ(model.Ports[1].State, kPortIdle);
  EXPECT_EQ(model.Ports[1].Caller, "");
  EXPECT_EQ(model.Ports[3].State, kPortRinging);
  EXPECT_EQ(model.Ports[3].Flags, kFlagCallerData);
  EXPECT_EQ(model.Ports[3].Caller, "0601999888");
  // With no idle port the call stays.
  model.Ports[1].State = kPortTalking;
  model.Ports[3].State = kPortTalking;
  // Port 3 is talking too now, so no port is idle and port 1 keeps its call.
  Ask({kCmdCallControl, 1, 88});
  EXPECT_EQ(model.Ports[1].State, kPortTalking);
}

}  // namespace

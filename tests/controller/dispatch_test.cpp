// Turning the head of the queue into a transmission: the note and caption
// of each letter, its "<LOC" list line, and the series that skip blocks.
#include <cstring>

#include "agent_fixture.h"

using Bytes = std::vector<uint8_t>;

class Dispatch : public AgentFixture {
 protected:
  void StartWith(const std::string& ini) {
    StopAndForget();
    WriteIni(ini);
    Start();
    form_->ClearRequestQueue();
  }
};

// The "<LOC" list line goes with the rows 'C', 'I', 'V' and 'x' only, and
// only while Com_LocOut is on and no time-out has been counted; the caption
// of the transmission (logged as ">COM" with Com_LocOut) is the row's note.
TEST_F(Dispatch, ListLineAndCaptionOfEveryLetter) {
  struct Row {
    char Letter;
    std::string Caption;
    bool ListLine;
    Bytes Payload;
  } rows[] = {
      {'A', "Port state table", false, {0, 22, 0}},
      {'C', "Configuration record", true, {13}},
      {'F', "Call queue", false, {33}},
      {'I', "Information record", true, {2}},
      {'S', "Message slots", false, {0, 1, 0}},
      {'U', "Billing record", false, {5}},   // the first after start asks again
      {'V', "Mailbox list", true, {0, 14, 0}},
      {'X', "Short status", false, {14}},
      {'x', "PortStruct", true, {0, 40, 0}},
      {'p', "Personal0", false, {0, 25, 0}},
      {'s', "ShortMem0", false, {0, 24, 0}},
      {'Y', "UDATA", false, {0, 47, 2}},
      {'#', "COMM", false, {18, 6, 83}},
  };
  for (const Row& row : rows) {
    for (bool locOut : {false, true}) {
      for (int errors : {0, 1}) {
        SCOPED_TRACE(std::string(1, row.Letter) + (locOut ? " Com_LocOut" : "") + " FErrorCount " +
                     std::to_string(errors));
        StartWith(std::string("[Log]\r\nCom_LocOut=") + (locOut ? "1" : "0") + "\r\n");
        form_->FData->FInfo[3] = 1;   // one Personal record: ShortMem block 0 is needed
        int value = 0;
        if (row.Letter == 'Y') value = 2;
        if (row.Letter == '#') {
          TStates command{};
          command.Port = 6;
          value = form_->FData->AddCommCommand(command);
        }
        form_->QueueRequest(row.Letter, value);
        form_->FErrorCount = errors;
        Advance(100);
        ASSERT_EQ(frames_.size(), 1u);
        EXPECT_EQ(frames_[0].Payload, row.Payload);
        EXPECT_EQ(form_->FLinkState, lsWaitReply);
        EXPECT_EQ(CountLines("<LOC "), row.ListLine && locOut && errors == 0 ? 1 : 0);
        if (row.ListLine && locOut && errors == 0) {
          EXPECT_EQ(CountLines("<LOC " + row.Caption), 1);
        }
        EXPECT_EQ(CountLines(">COM "), locOut ? 1 : 0);
        if (locOut) {
          EXPECT_EQ(CountLines(">COM " + row.Caption), 1);
        }
      }
    }
  }
}

// 's' asks only for the ShortMem blocks a Personal pointer reaches into (from
// 81 bytes before a block to its end); a block nobody needs is stepped over
// without a transmission, and the series ends after block 65.
TEST_F(Dispatch, ShortMemSeriesSkipsTheBlocksNobodyNeeds) {
  struct Case {
    std::vector<uint16_t> Pointers;   // of Personal record 0; the others point nowhere
    std::vector<int> Blocks;          // the blocks read, in order
  } cases[] = {
      {{500}, {2}},
      {{698}, {2, 3}},        // 81 bytes before block 3 reach into it
      {{0, 15575}, {0, 65}},  // the first and the last byte of the memory
      {{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Pointers));
    StartWith("[Set]\r\n");
    Bytes record(64, 0xFF);
    for (size_t k = 0; k < c.Pointers.size(); ++k) {
      record[2 * k] = static_cast<uint8_t>(c.Pointers[k] >> 8);   // big-endian
      record[2 * k + 1] = static_cast<uint8_t>(c.Pointers[k]);
    }
    form_->FData->FInfo[3] = 1;
    form_->FData->FPersonal.Store(0, record.data(), 64);
    form_->FData->FBlockIndex = 0;
    form_->QueueRequest('s');
    std::vector<int> blocks;
    for (int tick = 0; tick < 200 && !(form_->RequestQueue()->Empty() && form_->FLinkState == lsIdle);
         ++tick) {
      const size_t sent = frames_.size();
      Advance(100);
      if (frames_.size() == sent) continue;
      const Bytes& request = frames_.back().Payload;
      ASSERT_EQ(request.size(), 3u);
      ASSERT_EQ(request[1], 24);
      blocks.push_back(request[2]);
      Bytes reply{0, 24, request[2]};
      reply.resize(3 + 236, 0x31);
      Answer(reply);
    }
    EXPECT_EQ(blocks, c.Blocks);
    EXPECT_EQ(form_->FData->FBlockIndex, 66) << "the series ran to its end";
    EXPECT_TRUE(form_->RequestQueue()->Empty());
    EXPECT_EQ(CountLines("<COM ShortMem"), static_cast<int>(c.Blocks.size()));
  }
}

// The answers to the configuration and information records: their log
// lines under Com_In, and the version check that may halt polling.
#include "agent_fixture.h"

using Bytes = std::vector<uint8_t>;

class ResponseHandling : public AgentFixture {
 protected:
  // Starts with the given Com_In and brings the cycle to the wait for 'C'.
  void StartWaitingForConfig(bool comIn) {
    StopAndForget();
    backend_.MessageBoxes.clear();
    WriteIni(std::string("[Log]\r\nCom_In=") + (comIn ? "1" : "0") + "\r\n");
    Start();
    Advance(100);
    ASSERT_EQ(frames_.back().Payload, Bytes{13});
  }
  static Bytes Config(uint8_t byte4, uint8_t byte5) {
    Bytes reply(17, 0);
    reply[1 + 4] = byte4;
    reply[1 + 5] = byte5;
    return reply;
  }
};

TEST_F(ResponseHandling, ConfigurationLineOnlyWithComInUnlessTheReplyFailed) {
  struct Case {
    bool ComIn;
    Bytes Reply;
    const char* Line;   // the one "<COM" line, or nullptr for none
  } cases[] = {
      {true, Config(2, 0), "<COM Configuration record"},
      {false, Config(2, 0), nullptr},
      {true, {5}, "<COM Configuration record error 5"},
      {false, {5}, "<COM Configuration record error 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ComIn ? "Com_In " : "") + "status " + std::to_string(c.Reply[0]));
    StartWaitingForConfig(c.ComIn);
    Answer(c.Reply);
    EXPECT_EQ(form_->FLinkState, lsIdle);
    EXPECT_EQ(CountLines("<COM "), c.Line ? 1 : 0);
    if (c.Line) {
      EXPECT_EQ(LogLines().back().substr(12), c.Line);
    }
  }
}

// Configuration bytes 4 and 5 say whether the agent fits the exchange: 130
// halts polling with an error box, 131 asks and goes on only on Yes.
TEST_F(ResponseHandling, InformationRecordChecksTheVersionAndMayHaltPolling) {
  struct Case {
    const char* Name;
    Bytes ConfigReply, InfoReply;
    TModalResult Answer;
    bool ComIn;
    bool Polling;        // TimerTick still runs afterwards
    int BoxType;         // -1: no box
    const char* Line;    // the information record's "<COM" line, or nullptr
  } cases[] = {
      {"fits", Config(2, 0), Bytes(8, 0), mrOK, true, true, -1, "<COM Information record OK"},
      {"fits, Com_In off", Config(2, 0), Bytes(8, 0), mrOK, false, true, -1, nullptr},
      {"130 mismatch", Config(3, 0), Bytes(8, 0), mrOK, false, false, mtError,
       "<COM Information record - version mismatch, polling stopped"},
      {"131 warning, Yes", Config(2, 1), Bytes(8, 0), mrYes, false, true, mtConfirmation,
       "<COM Information record - version warning"},
      {"131 warning, No", Config(2, 1), Bytes(8, 0), mrNo, true, false, mtConfirmation,
       "<COM Information record - version warning"},
      {"error status", Config(2, 0), {7}, mrOK, false, true, -1, "<COM Information record error 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StartWaitingForConfig(c.ComIn);
    backend_.MessageBoxAnswer = c.Answer;
    Answer(c.ConfigReply);
    Advance(100);
    ASSERT_EQ(frames_.back().Payload, Bytes{2});
    Bytes info = c.InfoReply;
    if (info.size() == 8) {   // version 3.10
      info[1] = 3;
      info[2] = 0x10;
    }
    Answer(info);
    EXPECT_EQ(form_->FLinkState, lsIdle);
    EXPECT_EQ(form_->TimerTick.Enabled(), c.Polling);
    if (c.BoxType < 0) {
      EXPECT_TRUE(backend_.MessageBoxes.empty());
    } else {
      ASSERT_EQ(backend_.MessageBoxes.size(), 1u);
      EXPECT_EQ(backend_.MessageBoxes[0].Type, c.BoxType);
      EXPECT_NE(backend_.MessageBoxes[0].Text.find("Exchange version 3.10"), std::string::npos);
    }
    EXPECT_EQ(CountLines("<COM Information record"), c.Line ? 1 : 0);
    if (c.Line) {
      EXPECT_EQ(LogLines().back().substr(12), c.Line);
    }
    const size_t sent = frames_.size();
    Advance(300);
    EXPECT_EQ(frames_.size() > sent, c.Polling) << "the next request goes out only while polling";
  }
}

// Mails that hang in the library (a sendmail that does not answer) hold
// nothing up: the polling cycle and the clients go on, the message's slot
// waits for the result, and the result is acted on in the old order.
#include "mail_fixture.h"

namespace {

const Bytes kNoRecord = {0x00};

class MailSending : public MailGateway {
 protected:
  // Started, with the mailbox cycle out of the way: every frame that goes
  // out is one the test asked for.
  void StartQuiet() {
    StartWith("[Log]\r\nCom_In=1\r\n");
    AnswerStart();
    form_->TimerMSG.SetEnabled(false);
    written_.MaxPacketSize = 4092;
    written_.OnPacket = [this](int count, const uint8_t* data) {
      // Packet number and 254 bytes: a slot's clearing write.
      if (count == 255 && data[1] == 1) relayLinesAtClearing_.push_back(CountLines(">602 Mail:"));
    };
    line_->OnWrite = [this](const VirtualSerialLine::WriteCall& call) {
      for (uint8_t b : call.Bytes) written_.Process(b);
    };
  }
  // The exchange shows answer at the next message-slot read, which goes
  // out at the next tick.
  void PollSlot(const Bytes& answer) {
    form_->QueueRequest('S');
    CollectFrames();
    const size_t before = frames_.size();
    Advance(100);
    ASSERT_EQ(frames_.size(), before + 1) << "the read goes out at the tick";
    Answer(answer);
  }
  // Waits (real time, bounded) until the sending thread is inside send n.
  bool SendBegun(int n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (k9_.SendsBegun() < n && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return k9_.SendsBegun() >= n;
  }
  // For each clearing write, how many ">602" lines the log held as it went.
  std::vector<int> relayLinesAtClearing_;
  FrameReceiver written_;
};

}  // namespace

TEST_F(MailSending, WhileASendHangsTheCycleAndTheClientsGoOnAndTheSlotWaitsForTheResult) {
  StartQuiet();
  k9_.BlockSends();
  const Bytes alarm = SlotAnswer(2, 'I', "noc@example.cz\nAlarm\nPort 3");
  PollSlot(alarm);
  ASSERT_TRUE(SendBegun(1));

  auto client = backend_.Network().Connect(1234);
  backend_.RunPending();
  for (uint8_t round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    client->Send({0, 25, round});
    backend_.RunPending();
    CollectFrames();
    EXPECT_EQ(frames_.back().Payload, (Bytes{0, 25, round})) << "forwarded";
    Answer({0, 25, round, 7});
    EXPECT_EQ(client->TakeReceived(), (Bytes{0, 25, round, 7}));
    client->Send({0x04});
    backend_.RunPending();
    EXPECT_EQ(client->TakeReceived(), kNoRecord) << "answered by the agent itself";
    // The slot comes round again while its mail hangs.
    PollSlot(alarm);
  }
  EXPECT_EQ(k9_.SendsBegun(), 1) << "one send for the slot at a time";
  EXPECT_EQ(CountLines(">602 Mail:"), 0) << "no line before the result";
  EXPECT_EQ(CountLines("TRAP:"), 0);
  EXPECT_TRUE(relayLinesAtClearing_.empty()) << "the slot is not cleared before the result";

  k9_.ReleaseSends();
  ASSERT_TRUE(MailResultsIn());
  CollectFrames();
  EXPECT_EQ(CountLines("<COM TRAP: Internet to noc@example.cz"), 1);
  EXPECT_EQ(CountLines(">602 Mail: Alarm to noc@example.cz"), 1);
  EXPECT_EQ(relayLinesAtClearing_, std::vector<int>{1}) << "one clearing write, after the log line";
  EXPECT_EQ(frames_.back().Payload, Clearing(2));
  EXPECT_EQ(k9_.Count("send "), 1);
}

TEST_F(MailSending, AResultThatComesWhileARequestIsOnTheLineIsClearedAfterItsReply) {
  StartQuiet();
  k9_.BlockSends();
  PollSlot(SlotAnswer(1, 'Q', "603123456\nAlarm\nPort 3"));
  ASSERT_TRUE(SendBegun(1));
  form_->QueueRequest('C');
  Advance(100);
  const uint8_t configNumber = frames_.back().Number;
  k9_.ReleaseSends();
  ASSERT_TRUE(MailResultsIn());
  CollectFrames();
  EXPECT_EQ(CountLines(">602 Mail: Alarm to 603123456"), 1);
  EXPECT_TRUE(relayLinesAtClearing_.empty()) << "the configuration read is still on the line";
  EXPECT_EQ(frames_.back().Number, configNumber);
  AnswerAs(configNumber, kConfig);
  CollectFrames();
  EXPECT_EQ(relayLinesAtClearing_, std::vector<int>{1});
  EXPECT_EQ(frames_.back().Payload, Clearing(1));
  EXPECT_EQ(form_->FLinkState, lsIdle) << "the clearing write awaits no answer";
}

TEST_F(MailSending, ARefusedMessageKeepsItsMessageIdAcrossTriesAndEachTrapHasItsOwn) {
  StartQuiet();
  const Bytes alarm = SlotAnswer(2, 'I', "noc@example.cz\nAlarm\nPort 3");
  k9_.SendResult = 4;
  PollSlot(alarm);
  ASSERT_TRUE(MailResultsIn());
  PollSlot(alarm);
  ASSERT_TRUE(MailResultsIn());
  k9_.SendResult = 0;
  PollSlot(alarm);
  ASSERT_TRUE(MailResultsIn());
  EXPECT_EQ(CountLines("kept in slot 2"), 2);
  EXPECT_EQ(relayLinesAtClearing_, std::vector<int>{3}) << "cleared once, when sent";
  PollSlot(SlotAnswer(2, 'I', "noc@example.cz\nAnother\nPort 4"));
  ASSERT_TRUE(MailResultsIn());
  form_->SendTrap(trapFailure);
  form_->SendTrap(trapFailure);
  ASSERT_TRUE(MailResultsIn());

  const std::vector<std::string> ids = k9_.MessageIds();
  ASSERT_EQ(ids.size(), 6u);
  EXPECT_EQ(ids[0].rfind("vesta-agent.slot2.", 0), 0u) << ids[0];
  EXPECT_EQ(ids[1], ids[0]) << "the same message tried again";
  EXPECT_EQ(ids[2], ids[0]);
  EXPECT_NE(ids[3], ids[0]) << "the next message in the slot";
  EXPECT_EQ(ids[4].rfind("vesta-agent.trap1.", 0), 0u) << ids[4];
  EXPECT_NE(ids[5], ids[4]) << "each trap its own";
}

TEST_F(MailSending, AtExitAHangingSendIsCutShortAndItsResultIsDropped) {
  for (bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "the window closed" : "the service stopped: destroyed without FormClose");
    StartQuiet();
    k9_.Calls.clear();
    k9_.BlockSends();
    PollSlot(SlotAnswer(0, 'I', "noc@example.cz\nAlarm\nPort 3"));
    ASSERT_TRUE(SendBegun(1));
    if (closed) {
      TCloseAction action = caNone;
      form_->FormClose(action);
    }
    StopAndForget();
    backend_.RunPending();
    EXPECT_EQ(k9_.Calls, (std::vector<std::string>{"send I|noc@example.cz|Alarm|Port 3|49", "stop", "deinit"}));
    k9_.ReleaseSends();
    k9_.Stopped = false;
    k9_.Begun = 0;
    relayLinesAtClearing_.clear();
  }
}

/*
 * These tests cover the request cycle between agent and exchange on virtual time. They check the
 * start requests going out one at a time, retransmission under the same packet number, and the
 * link-down pause with its single failure report and later recovery. They also check which replies
 * are taken, by packet number and link state, the 0xE0 byte that cuts a wait, client requests,
 * packet number wrap, the Personal series, an exchange that does not fit, halting and shutdown.
 * Each test starts an agent from an ini text, advances time and answers the frames the line
 * records.
 */
#include <fstream>

#include "agent_fixture.h"

using Bytes = std::vector<uint8_t>;

// A configuration record of an exchange that fits this agent.
const Bytes kConfig = {0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

class PollingCycle : public AgentFixture {
 protected:
  void StartWith(const std::string& ini = "[Set]\r\n") {
    WriteIni(ini);
    Start();
  }
  // The time a frame was sent, in milliseconds since the agent's start.
  int64_t Rel(const SentFrame& f) const { return f.AtMs - startMs_; }
};

// The four start requests go out at consecutive ticks, numbered 1 to 4. No second request goes out
// in the 300 ms after each one while it is unanswered. Each matching answer returns the cycle to
// lsIdle.
TEST_F(PollingCycle, InitialRequestsGoOutOneAtATimeAsTheyAreAnswered) {
  StartWith();
  const Bytes expected[] = {{13}, {2}, {0, 40, 0}, {0, 14, 0}};
  const Bytes answers[] = {kConfig, Bytes(8, 0), Bytes(145, 0), {0, 14, 0, 2, 0, 1}};
  for (size_t i = 0; i < 4; ++i) {
    Advance(100);
    ASSERT_EQ(frames_.size(), i + 1);
    EXPECT_EQ(frames_[i].Payload, expected[i]);
    EXPECT_EQ(frames_[i].Number, i + 1) << "the first packet after start carries 1";
    Advance(300);
    EXPECT_EQ(frames_.size(), i + 1) << "one request on the line at a time";
    Answer(answers[i]);
    EXPECT_EQ(form_->FLinkState, lsIdle);
  }
  EXPECT_EQ(CountLines("<COM Configuration record"), 1);
  EXPECT_EQ(CountLines("<COM Information record"), 1);
  EXPECT_EQ(CountLines("<COM PortStruct"), 1);
}

// Traced times: the first 'C' is sent at t0 and resent every 1000 ms, giving six frames up to t0 +
// 5000, all numbered 1. The sixth time-out at t0 + 5900 logs the failure, sends one failure trap
// and sets lsLinkDown. After the 60000 ms pause, 'C' goes out at t0 + 66000 with number 2.
TEST_F(PollingCycle, SilentExchangeTimeline) {
  int failureTraps = 0;
  StartWith();
  form_->TrapSink = [&](TTrapKind k) { failureTraps += k == trapFailure; };
  Advance(100);
  ASSERT_EQ(frames_.size(), 1u);
  const int64_t t0 = frames_[0].AtMs;
  Advance(5800);  // up to t0 + 5.8 s
  ASSERT_EQ(frames_.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(frames_[i].AtMs - t0, 1000 * i) << "transmission " << i;
    EXPECT_EQ(frames_[i].Number, 1) << "a retransmission repeats the number";
    EXPECT_EQ(frames_[i].Payload, Bytes{13});
  }
  EXPECT_EQ(CountLines("!Err Communication with the exchange failed"), 0);
  Advance(100);  // t0 + 5.9 s: the sixth time-out
  EXPECT_EQ(CountLines("!Err Communication with the exchange failed"), 1);
  EXPECT_EQ(failureTraps, 1);
  EXPECT_EQ(form_->FLinkState, lsLinkDown);

  Advance(59900);  // the pause: nothing goes out
  EXPECT_EQ(frames_.size(), 6u);
  Advance(200);  // end of the pause, then 'C' at the next tick
  ASSERT_EQ(frames_.size(), 7u);
  EXPECT_EQ(frames_[6].AtMs - t0, 5900 + 60000 + 100);
  EXPECT_EQ(frames_[6].Payload, Bytes{13});
  EXPECT_EQ(frames_[6].Number, 2);

  // Five more minutes of pauses add no second failure line and no second trap.
  Advance(5 * 60000);  // more pauses: reported once
  EXPECT_EQ(CountLines("!Err Communication with the exchange failed"), 1);
  EXPECT_EQ(failureTraps, 1);
}

// MaxTick=2, MaxError=2 and MaxErrorTick=3 bring the link down and back to waiting within 1000 ms.
// Any frame, even one under the wrong number, logs recovery once, sends one recovery trap and
// clears FLinkFailed. The wait still ends only with the right number.
TEST_F(PollingCycle, TheFirstFrameAfterAFailureReportsRecoveryOnce) {
  int recoveryTraps = 0;
  StartWith("[Timer]\r\nMaxTick=2\r\nMaxError=2\r\nMaxErrorTick=3\r\n");
  form_->TrapSink = [&](TTrapKind k) { recoveryTraps += k == trapRecovery; };
  Advance(1000);  // two time-outs, the pause, 'C' again
  ASSERT_TRUE(form_->FLinkFailed);
  ASSERT_EQ(form_->FLinkState, lsWaitReply);
  AnswerAs(static_cast<uint8_t>(frames_.back().Number + 7), {0});  // wrong number: still a sign of life
  EXPECT_EQ(CountLines("-OK- Communication with the exchange restored"), 1);
  EXPECT_EQ(recoveryTraps, 1);
  EXPECT_FALSE(form_->FLinkFailed);
  EXPECT_EQ(form_->FLinkState, lsWaitReply) << "the wrong number leaves the wait on";
  Answer(kConfig);
  EXPECT_EQ(form_->FLinkState, lsIdle);
  EXPECT_EQ(CountLines("-OK- Communication with the exchange restored"), 1);
}

// In lsLinkDown a frame is ignored: FLinkFailed, set true by hand, stays true, and no recovery
// line is logged.
TEST_F(PollingCycle, FramesOutsideTheWaitStatesChangeNothing) {
  StartWith("[Timer]\r\nMaxTick=1\r\nMaxError=1\r\nMaxErrorTick=50\r\n");
  Advance(200);
  ASSERT_EQ(form_->FLinkState, lsLinkDown);
  form_->FLinkFailed = true;
  AnswerAs(1, kConfig);
  EXPECT_TRUE(form_->FLinkFailed);
  EXPECT_EQ(CountLines("-OK- Communication"), 0);
}

// 'C' was answered as packet 1, and 'I' waits as packet 2. A reply under 1 is dropped, and the
// wait ends only with the reply under 2.
TEST_F(PollingCycle, AReplyToAnEarlierTransmissionIsDropped) {
  StartWith();
  Advance(100);
  Answer(kConfig);  // 'C' answered, packet 1
  Advance(100);          // 'I' goes out as packet 2
  AnswerAs(1, kConfig);
  EXPECT_EQ(form_->FLinkState, lsWaitReply);
  Answer(Bytes(8, 0));
  EXPECT_EQ(form_->FLinkState, lsIdle);
}

// A lone 0xE0 while a reply is awaited counts one error at the next tick and puts the cycle into
// lsResend.
TEST_F(PollingCycle, ByteE0OutsideAFrameEndsTheWaitAtTheNextTick) {
  StartWith();
  Advance(100);
  line_->DeliverToAgent({0xE0});
  backend_.RunPending();
  Advance(100);
  EXPECT_EQ(form_->FErrorCount, 1);
  EXPECT_EQ(form_->FLinkState, lsResend);
}

// With MaxTick=1, the first tick after sending ends the wait, and the next tick sends the same
// request again, giving two frames.
TEST_F(PollingCycle, MaxTickOneEndsEveryWaitOnTheFirstTick) {
  StartWith("[Timer]\r\nMaxTick=1\r\n");
  Advance(100);
  Advance(100);
  EXPECT_EQ(form_->FLinkState, lsResend);
  Advance(100);
  EXPECT_EQ(frames_.size(), 2u);
}

// A client request 'T' for 1234 is sent once and waited for in lsWaitClient. After 5000 ms it has
// not been resent, FErrorCount is still 0, and the cycle is idle again.
TEST_F(PollingCycle, AClientRequestIsNotRetransmittedNorCountedAsATimeOut) {
  StartWith();
  form_->ClearRequestQueue();
  const uint8_t request[] = {0, 25, 3};
  form_->QueueRequest('T', 1234, request, 3);
  Advance(100);
  ASSERT_EQ(frames_.size(), 1u);
  EXPECT_EQ(frames_[0].Payload, (Bytes{0, 25, 3}));
  EXPECT_EQ(form_->FLinkState, lsWaitClient);
  Advance(5000);
  EXPECT_EQ(frames_.size(), 1u);
  EXPECT_EQ(form_->FErrorCount, 0);
  EXPECT_EQ(form_->FLinkState, lsIdle);
}

// Starting from PacketCounter 255, the first frame carries 255 and the next carries 0.
TEST_F(PollingCycle, PacketNumbersWrapFrom255To0) {
  StartWith();
  form_->PacketCounter = 255;
  Advance(100);
  Answer(kConfig);
  Advance(100);
  ASSERT_EQ(frames_.size(), 2u);
  EXPECT_EQ(frames_[0].Number, 255);
  EXPECT_EQ(frames_[1].Number, 0);
}

// After 'p', blocks 0, 1 and 2 are requested as {0, 25, block}, each answered with 68 zero bytes.
// After the third, one Personal2 line is logged, FBlockIndex is back at 0 and only 's' is queued.
TEST_F(PollingCycle, PersonalAndShortMemSeriesFollowTheInformationRecord) {
  StartWith();
  form_->ClearRequestQueue();
  // An information record announcing 3 Personal records.
  form_->FData->InfoData(cmDecode, Bytes{0, 3, 0x10, 0, 3, 0, 0, 0}.data(), 8);
  form_->QueueRequest('p');
  for (int block = 0; block < 3; ++block) {
    Advance(100);
    ASSERT_EQ(frames_.back().Payload, (Bytes{0, 25, static_cast<uint8_t>(block)}));
    Bytes reply(68, 0);
    Answer(reply);
  }
  EXPECT_EQ(CountLines("<COM Personal2"), 1);
  EXPECT_EQ(form_->FData->FBlockIndex, 0);
  EXPECT_EQ(form_->RequestQueue()->Keys(), std::vector<std::string>{"s"});
}

// Byte 5 of the configuration record is changed from 2 to 3. After the information answer this
// gives one error box captioned "Error", TimerTick off and a version mismatch line.
TEST_F(PollingCycle, AnExchangeThatDoesNotFitStopsPollingWithAnErrorBox) {
  StartWith();
  Advance(100);
  Bytes config = kConfig;
  config[5] = 3;
  Answer(config);
  Advance(100);
  Answer(Bytes(8, 0));
  ASSERT_EQ(backend_.MessageBoxes.size(), 1u);
  EXPECT_EQ(backend_.MessageBoxes[0].Type, mtError);
  EXPECT_EQ(backend_.MessageBoxes[0].Caption, "Error");
  EXPECT_FALSE(form_->TimerTick.Enabled());
  EXPECT_EQ(CountLines("<COM Information record - version mismatch, polling stopped"), 1);
}

// Zastavit1 toggles its caption between "Resume" and "Stop". Nothing is sent while halted, and on
// resuming the queued 'C' ({13}) goes out at the next tick.
TEST_F(PollingCycle, HaltedPollingTransmitsNothingAndResumesWithTheQueue) {
  StartWith();
  form_->Zastavit1Click();
  EXPECT_EQ(form_->Zastavit1->Caption(), "Resume");
  Advance(1000);
  EXPECT_TRUE(frames_.empty());
  form_->Zastavit1Click();
  EXPECT_EQ(form_->Zastavit1->Caption(), "Stop");
  Advance(100);
  ASSERT_EQ(frames_.size(), 1u);
  EXPECT_EQ(frames_[0].Payload, Bytes{13});
}

// FormDestroy sends a single frame {1, 17, 0} and leaves the serial line closed.
TEST_F(PollingCycle, ShutdownSendsTheClearedMailboxCounts) {
  StartWith();
  form_->FormDestroy();
  CollectFrames();
  ASSERT_EQ(frames_.size(), 1u);
  EXPECT_EQ(frames_[0].Payload, (Bytes{1, 17, 0}));
  EXPECT_FALSE(line_->Open);
}

// A reply is taken only under the number of the last transmission, even
// when an older request still waits under its own number: a client request
// that timed out, or an own request from before a link-down pause.
TEST_F(PollingCycle, ALateReplyIsDroppedThoughItsRequestStillWaits) {
  const Bytes clientRequest{0, 25, 3};
  struct Case {
    const char* Name;
    std::string Ini;
    std::function<void(TMainForm&)> Prepare;   // queues what goes out first
  } cases[] = {
      {"a client request that timed out", "[Set]\r\n",
       [&](TMainForm& f) {
         f.ClearRequestQueue();
         f.QueueRequest('T', 77, clientRequest.data(), 3);
       }},
      {"an own request before a link-down pause", "[Timer]\r\nMaxTick=1\r\nMaxError=1\r\nMaxErrorTick=2\r\n",
       [](TMainForm&) {}},
  };
  // In both cases two frames, numbered 1 and 2, go out and two requests are pending. A reply under
  // 1 leaves the cycle waiting and both entries pending. Only the reply under 2 returns to lsIdle
  // and removes one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StopAndForget();
    StartWith(c.Ini);
    c.Prepare(*form_);
    // Once the first request is finished with and the queue is empty, 'C' is queued so that a
    // second frame goes out. The loop gives up after 30 ticks.
    for (int tick = 0; tick < 30 && frames_.size() < 2; ++tick) {
      if (frames_.size() == 1 && form_->FLinkState == lsIdle && form_->RequestQueue()->Empty())
        form_->QueueRequest('C');
      Advance(100);
    }
    ASSERT_EQ(frames_.size(), 2u);
    ASSERT_EQ(frames_[0].Number, 1);
    ASSERT_EQ(frames_[1].Number, 2);
    ASSERT_EQ(form_->PendingRequests()->Count(), 2);
    AnswerAs(1, kConfig);
    EXPECT_EQ(form_->FLinkState, lsWaitReply);
    EXPECT_EQ(form_->PendingRequests()->Count(), 2) << "the older request is not taken";
    AnswerAs(2, kConfig);
    EXPECT_EQ(form_->FLinkState, lsIdle);
    EXPECT_EQ(form_->PendingRequests()->Count(), 1);
  }
}

// Time-outs count since start: a good reply in between does not reset them.
TEST_F(PollingCycle, AGoodReplyDoesNotResetTheTimeOutCount) {
  // With MaxTick=2 and MaxError=3, 'C' and 'I' each time out once and are resent, so FErrorCount
  // reaches 1 and then 2. Answering keeps each count. The first time-out of the following request
  // is the third and brings the link down.
  StartWith("[Timer]\r\nMaxTick=2\r\nMaxError=3\r\n");
  const Bytes answers[] = {kConfig, Bytes(8, 0)};
  for (int request = 0; request < 2; ++request) {
    const size_t sent = frames_.size();
    for (int tick = 0; tick < 10 && frames_.size() < sent + 2; ++tick) Advance(100);
    ASSERT_EQ(frames_.size(), sent + 2) << "sent and sent again after one time-out";
    ASSERT_EQ(form_->FErrorCount, request + 1);
    Answer(answers[request]);
    ASSERT_EQ(form_->FLinkState, lsIdle);
    EXPECT_EQ(form_->FErrorCount, request + 1) << "a good reply keeps the count";
  }
  Advance(100);   // 'x' goes out
  Advance(200);   // its first time-out is the third since start
  EXPECT_EQ(form_->FLinkState, lsLinkDown);
  EXPECT_EQ(CountLines("!Err Communication with the exchange failed"), 1);
}

// Replies are awaited in lsWaitReply and lsWaitClient only: a frame that
// arrives idle or before a retransmission is dropped whole, and does not
// even count as the line's recovery (lsLinkDown: see above).
TEST_F(PollingCycle, AFrameWhileIdleOrAboutToResendChangesNothing) {
  // Each case leaves one request pending with FLinkState idle or lsResend. A reply under that
  // request's number must then change neither the state, the pending count, FLinkFailed nor the
  // log.
  const Bytes clientRequest{0, 25, 3};
  struct Case {
    const char* Name;
    std::string Ini;
    std::function<void(TMainForm&)> Prepare;
    int64_t Wait;
    TLinkState State;
  } cases[] = {
      {"idle after a client's wait", "[Set]\r\n",
       [&](TMainForm& f) {
         f.ClearRequestQueue();
         f.QueueRequest('T', 5, clientRequest.data(), 3);
       },
       1000, lsIdle},
      {"a time-out, the packet goes out again at the next tick", "[Timer]\r\nMaxTick=2\r\n",
       [](TMainForm&) {}, 300, lsResend},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StopAndForget();
    StartWith(c.Ini);
    c.Prepare(*form_);
    // The first case waits 1000 ms so that the client's wait has ended. The second, with
    // MaxTick=2, times out 200 ms after the send at 100 ms.
    Advance(c.Wait);
    ASSERT_EQ(form_->FLinkState, c.State);
    ASSERT_EQ(frames_.size(), 1u);
    form_->FLinkFailed = true;
    const size_t lines = LogLines().size();
    AnswerAs(frames_[0].Number, kConfig);
    EXPECT_EQ(form_->FLinkState, c.State);
    EXPECT_EQ(form_->PendingRequests()->Count(), 1) << "the request is not taken";
    EXPECT_TRUE(form_->FLinkFailed);
    EXPECT_EQ(LogLines().size(), lines);
  }
}

// Byte 0xE0 outside a frame ends the current wait at the next tick; while
// idle it has no effect, and no other byte has one.
TEST_F(PollingCycle, AByteOutsideAFrameCutsOnlyAWaitAndOnlyWhenItIs0xE0) {
  // Each case puts one byte on the line outside a frame after 100 ms. Only 0xE0 during a client
  // wait ends it. 0xE0 while idle and 0xE1 during a reply wait change nothing.
  const Bytes clientRequest{0, 25, 3};
  struct Case {
    const char* Name;
    std::function<void(TMainForm&)> Prepare;   // the cycle is in its state after 100 ms
    uint8_t Byte;
    TLinkState After;   // the state one tick after the byte
  } cases[] = {
      {"0xE0 while waiting for a client",
       [&](TMainForm& f) {
         f.ClearRequestQueue();
         f.QueueRequest('T', 5, clientRequest.data(), 3);
       },
       0xE0, lsIdle},
      {"0xE0 while idle", [](TMainForm& f) { f.ClearRequestQueue(); }, 0xE0, lsIdle},
      {"0xE1 while waiting for a reply", [](TMainForm&) {}, 0xE1, lsWaitReply},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StopAndForget();
    StartWith();
    c.Prepare(*form_);
    Advance(100);
    const size_t sent = frames_.size();
    line_->DeliverToAgent({c.Byte});
    backend_.RunPending();
    Advance(100);
    EXPECT_EQ(form_->FLinkState, c.After);
    EXPECT_EQ(form_->FErrorCount, 0);
    EXPECT_EQ(frames_.size(), sent) << "nothing is sent again";
    // The request on the line (one sent now when idle) waits its whole time.
    int64_t waited = 100;
    if (c.After == lsIdle) {
      form_->QueueRequest('C');
      Advance(100);
      waited = 0;
    }
    Advance(800 - waited);
    EXPECT_EQ(form_->FLinkState, lsWaitReply);
    Advance(100);
    EXPECT_EQ(form_->FLinkState, lsResend) << "the time-out comes after MaxTick ticks";
  }
}

// The language file gives text 100 a translation beginning with "T". With MaxTick=2 the unanswered
// 'C' must still be resent: at least four frames in 1300 ms, all {13}.
TEST_F(PollingCycle, ARequestWhoseTranslatedNameBeginsWithTIsStillTimedOut) {
  std::ofstream(std::filesystem::path(ExePath()).parent_path() / "VAgent.Eng", std::ios::binary)
      << "[Texty]\r\n100=Tabulka konfigurace\r\n";
  StartWith("[Timer]\r\nMaxTick=2\r\n");
  Advance(100);
  ASSERT_EQ(frames_.size(), 1u);
  for (int tick = 0; tick < 12; ++tick) Advance(100);
  // Unanswered, the same request goes out again and again.
  ASSERT_GE(frames_.size(), 4u);
  for (const auto& frame : frames_) EXPECT_EQ(frame.Payload, Bytes{13});
}

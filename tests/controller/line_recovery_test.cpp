// A serial line that fails or is missing: declared failed at once, reported
// once, reopened on a back-off, and the cycle started over.
#include <cerrno>
#include <functional>

#include "agent_fixture.h"

using Bytes = std::vector<uint8_t>;

namespace {
// Fed to the agent as the exchange's reply to the first request of a cycle.
const Bytes kConfig = {0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const char kFailed[] = "!Err Communication with the exchange failed";
const char kPortOpen[] = "-OK- Serial port open: ";
}  // namespace

class LineRecovery : public AgentFixture {
 protected:
  // TrapSink is set only after Start, so traps sent from then on are recorded in traps_.
  void StartWith(const std::string& ini = "[Set]\r\n") {
    WriteIni(ini);
    Start();
    form_->TrapSink = [this](TTrapKind kind) { traps_.push_back(kind); };
  }
  int Traps(TTrapKind kind) const {
    int n = 0;
    for (TTrapKind k : traps_) n += k == kind;
    return n;
  }
  // The waits between the agent's attempts to open a serial device.
  std::vector<int64_t> OpenWaits() const {
    std::vector<int64_t> waits;
    const auto& at = backend_.SerialOpenTimes;
    // Differences between successive open times, e.g. opens at 0, 1000 and 3000 ms give waits 1000
    // and 2000.
    for (size_t i = 1; i < at.size(); ++i) waits.push_back(at[i] - at[i - 1]);
    return waits;
  }
  // Answers the initial requests after 'C' as they go out.
  void AnswerInitialRequestsAfterConfig() {
    // Each answer follows a 100 ms advance, so that its request has gone out before it is
    // answered.
    const Bytes answers[] = {Bytes(8, 0), Bytes(145, 0), {0, 14, 0, 2, 0, 1}};
    for (const auto& a : answers) {
      Advance(100);
      Answer(a);
    }
  }

  std::vector<TTrapKind> traps_;
};

// One way to break the virtual line, how to mend it again, and the reason the failure log line
// must end with.
struct LineFault {
  const char* What;
  std::function<void(VirtualSerialLine&)> Break;
  std::function<void(VirtualSerialLine&)> Mend;
  const char* Reason;
};

// Lets gtest print a parameter by its What name instead of its bytes.
void PrintTo(const LineFault& fault, std::ostream* os) { *os << fault.What; }

class LineFaults : public LineRecovery, public ::testing::WithParamInterface<LineFault> {};

TEST_P(LineFaults, AFailedLineIsDeclaredFailedAtOnceReportedOnceAndReopened) {
  const LineFault& fault = GetParam();
  StartWith();
  // A nonzero count here shows that the reopen resets it to 0.
  form_->FErrorCount = 3;
  fault.Break(*line_);
  Advance(100);  // the first tick meets the fault
  EXPECT_EQ(CountLines(std::string(kFailed) + " (" + fault.Reason + ")"), 1) << ::testing::PrintToString(LogLines());
  EXPECT_EQ(Traps(trapFailure), 1);
  EXPECT_TRUE(form_->FLinkFailed);
  EXPECT_FALSE(line_->Open);

  // While the device is absent, every reopen attempt fails without writing a log line or sending a
  // frame.
  line_->Present = false;  // the far end stays away a while
  Advance(5000);  // quiet retries, nothing goes out
  EXPECT_EQ(CountLines("!Err"), 2) << "the failure and the missing mail gateway";
  EXPECT_EQ(CountLines(kPortOpen), 1);
  EXPECT_EQ(Traps(trapFailure), 1);
  EXPECT_TRUE(frames_.empty());

  fault.Mend(*line_);
  line_->Present = true;
  const size_t lines = LogLines().size();
  // With the failure at 0.1 s and waits of 1, 2 and 4 s, attempts fall at 1.1, 3.1 and 7.1 s; 5.1
  // + 2.1 = 7.2 s covers the last one and one tick.
  Advance(2100);  // the attempt 7 s after the failure opens it, the next tick sends
  ASSERT_TRUE(line_->Open);
  // The first 12 characters of the log line come before the message and are skipped.
  EXPECT_EQ(LogLines()[lines].substr(12), std::string(kPortOpen) + "COM2:19200,N,8,1");
  EXPECT_EQ(CountLines(kPortOpen), 2);
  EXPECT_EQ(form_->FErrorCount, 0);
  ASSERT_FALSE(frames_.empty()) << "the cycle starts over";
  EXPECT_EQ(frames_[0].Payload, Bytes{13});

  Answer(kConfig);
  EXPECT_EQ(CountLines("-OK- Communication with the exchange restored"), 1);
  EXPECT_EQ(Traps(trapRecovery), 1);
  AnswerInitialRequestsAfterConfig();
  EXPECT_EQ(CountLines("<COM Mailbox list received"), 1);
  // The answers to the initial requests do not log the recovery a second time.
  EXPECT_EQ(CountLines("-OK- Communication with the exchange restored"), 1);
}

// Each instantiated test is named after the fault's What.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LineFaults,
    ::testing::Values(
        LineFault{"WriteError", [](VirtualSerialLine& l) { l.FailWrites = true; },
                  [](VirtualSerialLine& l) { l.FailWrites = false; },
                  "Write error: /dev/ttyS1: Input/output error"},
        LineFault{"HangUp", [](VirtualSerialLine& l) { l.HangUp(EIO); },
                  [](VirtualSerialLine& l) { l.HangUpError = 0; }, "/dev/ttyS1: Input/output error"},
        LineFault{"DeviceGone", [](VirtualSerialLine& l) { l.Present = false; }, [](VirtualSerialLine&) {},
                  "/dev/ttyS1: No such device; the device has gone"}),
    [](const auto& info) { return std::string(info.param.What); });

// COM4 is /dev/ttyS3. Waits double from 1 s up to 30 s: 1+2+4+8+16+30+30 = 91 s, so 92 s holds
// eight opens.
TEST_F(LineRecovery, ALineMissingAtStartIsTriedAgainOnABackOffAndOpenedWhenItAppears) {
  StartWith("[Set]\r\nPort=COM4:19200,N,8,1\r\n");
  EXPECT_EQ(CountLines("!Err Serial port could not be opened: COM4:19200,N,8,1 (/dev/ttyS3: No such file or "
                       "directory)"),
            1);
  Advance(92000);
  EXPECT_EQ(OpenWaits(), (std::vector<int64_t>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
  EXPECT_EQ(CountLines("!Err"), 2) << "one line for the port, one for the mail gateway";
  // From here line_ is the ttyS3 line, and the next attempt, at 121 s, is expected to open it.
  line_ = &backend_.SerialLine("/dev/ttyS3");
  Advance(30000);
  EXPECT_EQ(CountLines(std::string(kPortOpen) + "COM4:19200,N,8,1"), 1);
  EXPECT_EQ(backend_.SerialOpenTimes.back() - backend_.SerialOpenTimes.front(), 121000);
  Advance(100);
  ASSERT_FALSE(frames_.empty());
  EXPECT_EQ(frames_.back().Payload, Bytes{13});
  Answer(kConfig);
  EXPECT_EQ(CountLines("-OK- Communication"), 0) << "no failure was reported, so no recovery is";
  EXPECT_TRUE(traps_.empty());
  Advance(60000);
  EXPECT_EQ(backend_.SerialOpenTimes.size(), 9u) << "an open line is not opened again";
}

// When a reopened line fails before any frame, the back-off doubles: 1000, then 2000, then 4000
// ms.
TEST_F(LineRecovery, ALineThatFailsAgainBeforeAnyFrameWaitsLongerAndAFrameShortensTheWait) {
  StartWith();
  line_->HangUp(EIO);  // and it stays hung up when reopened
  Advance(100);
  EXPECT_EQ(form_->TimerReopen.Interval(), 1000);
  Advance(1000);  // reopened at 1 s, failed at the next tick
  EXPECT_EQ(form_->TimerReopen.Interval(), 2000);
  Advance(2100);
  EXPECT_EQ(form_->TimerReopen.Interval(), 4000);
  EXPECT_EQ(CountLines(kPortOpen), 3);
  EXPECT_EQ(Traps(trapFailure), 1);
  EXPECT_EQ(CountLines(kFailed), 1);
  EXPECT_EQ(CountLines("!Err /dev/ttyS1: Input/output error"), 2) << "the reason once per outage";

  line_->HangUpError = 0;
  Advance(4100);
  ASSERT_TRUE(line_->Open);
  ASSERT_FALSE(frames_.empty());
  Answer(kConfig);
  // A completed exchange resets the wait, so this new failure waits 1000 ms again.
  line_->HangUp(EIO);
  Advance(100);
  EXPECT_EQ(form_->TimerReopen.Interval(), 1000) << "the line had proved itself";
}

// These timer settings let missed answers declare the failure within the first second, before the
// hang-up happens.
TEST_F(LineRecovery, AHangUpAfterTheTimeOutsReportedTheFailureOnlySaysWhy) {
  StartWith("[Timer]\r\nMaxTick=2\r\nMaxError=2\r\nMaxErrorTick=3\r\n");
  Advance(1000);
  ASSERT_TRUE(form_->FLinkFailed);
  ASSERT_EQ(CountLines(kFailed), 1);
  line_->HangUp(EIO);
  Advance(100);
  EXPECT_FALSE(line_->Open);
  EXPECT_EQ(CountLines(kFailed), 1);
  EXPECT_EQ(CountLines("!Err /dev/ttyS1: Input/output error"), 1);
  EXPECT_EQ(Traps(trapFailure), 1);
}

TEST_F(LineRecovery, ALineHeldByAnotherProgramIsReportedAsInUseAndTakenWhenFree) {
  // The test holds the device open before Start, so the agent's first open finds it busy;
  // releasing it lets the 1 s retry take it.
  auto holder = line_->OpenDevice();
  StartWith();
  EXPECT_EQ(CountLines("!Err Serial port could not be opened: COM2:19200,N,8,1 (/dev/ttyS1: Device or "
                       "resource busy; the line is in use by another program)"),
            1);
  holder.reset();
  Advance(1000);
  EXPECT_TRUE(line_->Open);
}

// The agent is idle with an empty queue, so the client's request is written at once; its write
// error must fail the line as polling would.
TEST_F(LineRecovery, AClientRequestSentStraightToADeadLineFailsItLikeAnyOther) {
  StartWith("[Set]\r\nReadUct=0\r\n");
  Advance(100);
  Answer(kConfig);
  AnswerInitialRequestsAfterConfig();
  ASSERT_EQ(form_->FLinkState, lsIdle);
  ASSERT_TRUE(form_->RequestQueue()->Empty());
  auto client = backend_.Network().Connect(1234, "127.0.0.1");
  // RunPending delivers the queued connection, and later the request.
  backend_.RunPending();
  line_->FailWrites = true;
  client->Send({0, 25, 3});
  backend_.RunPending();
  EXPECT_EQ(CountLines(std::string(kFailed) + " (Write error: /dev/ttyS1: Input/output error)"), 1);
  EXPECT_EQ(Traps(trapFailure), 1);
  EXPECT_FALSE(line_->Open);
}

TEST_F(LineRecovery, ShutdownRunsEveryStepWhenTheLineIsDead) {
  // The unary plus turns the two captureless lambdas into function pointers, so the list has one
  // element type.
  for (auto kill : {+[](VirtualSerialLine& l) { l.FailWrites = true; },
                    +[](VirtualSerialLine& l) { l.HangUpError = EIO; }}) {
    // The previous agent is destroyed before a new one starts.
    form_.reset();
    StartWith();
    // Putting the icon in the tray makes the TrayShown check below meaningful.
    form_->ShowOnTrayClickClick();
    kill(*line_);
    EXPECT_NO_THROW(form_->FormDestroy());
    EXPECT_FALSE(line_->Open);
    EXPECT_FALSE(backend_.TrayShown);
    EXPECT_EQ(form_->ListBox1->Count(), 0);
    EXPECT_FALSE(form_->ServerSocket1.Active());
    EXPECT_FALSE(form_->TimerReopen.Enabled());
    // The line is mended so that the next round's agent opens it normally.
    line_->FailWrites = false;
    line_->HangUpError = 0;
  }
}

/*
 * Tests TNTService's start, stop, failed status reports and watchdog pings against a sink that
 * records each status record and can be told to fail. The sink, the program callbacks and the
 * captured system log all append to one list, events_, so each test checks the exact order of
 * reports, program steps and log lines. The message loop callback feeds queued control codes to
 * the handler the service registered, so a test scripts a stop or an interrogation by filling
 * controlsInLoop_ before ServiceMain runs.
 */
#include "service/nt_service.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "service/event_log.h"

namespace {

// The service manager's side: every status record as it arrived; a report
// fails from a given one on.
class RecordingSink : public IServiceStatusSink {
 public:
  // The status is recorded as text and as a record before the result is chosen, so a failed report
  // still shows. Report n, counted after the push, succeeds while n < FailFrom: FailFrom 2 lets
  // the first report through and fails the second and every later one.
  bool SetServiceStatus(const TServiceStatusRecord& status, int& error) override {
    Events->push_back(Describe(status));
    Records.push_back(status);
    if (static_cast<int>(Records.size()) < FailFrom) return true;
    error = ECONNREFUSED;
    return false;
  }
  // Logs the ping whether or not it fails; while PingFails is set it fails with the same error
  // code as a failed status report.
  bool PingWatchdog(int& error) override {
    Events->push_back("ping");
    if (!PingFails) return true;
    error = ECONNREFUSED;
    return false;
  }
  // Gives the compact strings the tests compare, such as "Start pending cp1 hint3000 accepts0".
  static std::string Describe(const TServiceStatusRecord& s) {
    return ServiceStateText(s.CurrentState) + " cp" + std::to_string(s.CheckPoint) + " hint" +
           std::to_string(s.WaitHint) + " accepts" + std::to_string(s.ControlsAccepted);
  }
  // Set to the fixture's events_ in SetUp; null before that, so the sink is only usable once SetUp
  // has run.
  std::vector<std::string>* Events = nullptr;
  std::vector<TServiceStatusRecord> Records;
  // 1000 is past any report count in these tests, so no report fails unless a test lowers it.
  int FailFrom = 1000;
  bool PingFails = false;
};

class NTService : public ::testing::Test {
 protected:
  void SetUp() override {
    sink_.Events = &events_;
    // Error entries get their own prefix so tests can tell them from information; TearDown ends
    // the capture.
    CatchSystemLog([this](TEventType type, const std::string& text) {
      events_.push_back(std::string(type == TEventType::Error ? "log error: " : "log: ") + text);
    });
  }
  void TearDown() override { CatchSystemLog(nullptr); }

  // The program as the entry supplies it; the message loop stops the
  // service when stopInLoop is set, as SIGTERM would.
  TServiceProgram Program(bool registers = true) {
    // Keeps the handler for the loop to call later and returns registers, so a test can make
    // registration fail.
    return {.RegisterCtrlHandler =
                [this, registers](std::function<void(int)> handler) {
                  handler_ = std::move(handler);
                  events_.push_back("register");
                  return registers;
                },
            .CreateForms = [this] { events_.push_back("create forms"); },
            .RunMessageLoop =
                [this] {
                  events_.push_back("loop");
                  // Each queued control goes through the registered handler in order; with an
                  // empty list the loop returns at once.
                  for (int control : controlsInLoop_) handler_(control);
                },
            .TerminateApplication = [this] { events_.push_back("terminate"); }};
  }

  std::vector<std::string> events_;
  RecordingSink sink_;
  std::function<void(int)> handler_;
  std::vector<int> controlsInLoop_;
};

}  // namespace

TEST_F(NTService, StartAndStopReportInTheOrderAndWithTheCheckPointsTheManagerExpects) {
  // The interrogation must report the current state again before the stop begins.
  controlsInLoop_ = {SERVICE_CONTROL_INTERROGATE, SERVICE_CONTROL_STOP};
  TNTService service(sink_, Program());
  EXPECT_EQ(service.ServiceMain(), 0);
  // Check points rise through both start-pending reports and go on to 3 at stop pending, while
  // Running and Stopped report 0; controls are accepted from Running on.
  EXPECT_EQ(events_, (std::vector<std::string>{
                         "register",
                         "Start pending cp1 hint3000 accepts0",
                         "Start pending cp2 hint3000 accepts0",
                         "create forms",
                         "Running cp0 hint3000 accepts1",
                         "loop",
                         "Running cp0 hint0 accepts1",  // interrogated: the state again
                         "Stop pending cp3 hint0 accepts1",
                         "terminate",
                         "Stopped cp0 hint0 accepts1",
                     }));
  for (const auto& r : sink_.Records) {
    EXPECT_EQ(r.ServiceType, SERVICE_WIN32_OWN_PROCESS);
    EXPECT_EQ(r.Win32ExitCode, 0);
    EXPECT_EQ(r.ServiceSpecificExitCode, 0);
  }
  EXPECT_EQ(ServiceExitCode(0), 0);
}

TEST_F(NTService, AFailedReportIsWrittenToTheEventLogAndEndsTheStartWhereItFails) {
  // With FailFrom 1 every report fails, so the closing Stopped report fails too and is logged a
  // second time; in the later cases no Stopped report follows the failure.
  struct Case {
    const char* Name;
    bool Registers;
    int FailFrom;
    int Result;
    std::vector<std::string> Events;
  } cases[] = {
      {"the handler cannot be registered", false, 1000, -3,
       {"register", "Stopped cp0 hint0 accepts1"}},
      {"the first report", true, 1, -3,
       {"register", "Start pending cp1 hint3000 accepts0",
        "log error: VestaAgent error: 111: SetServiceStatus", "Stopped cp0 hint0 accepts1",
        "log error: VestaAgent error: 111: SetServiceStatus"}},
      {"the second report", true, 2, -1,
       {"register", "Start pending cp1 hint3000 accepts0", "Start pending cp2 hint3000 accepts0",
        "log error: VestaAgent error: 111: SetServiceStatus"}},
      {"the running report", true, 3, -2,
       {"register", "Start pending cp1 hint3000 accepts0", "Start pending cp2 hint3000 accepts0",
        "create forms", "Running cp0 hint3000 accepts1",
        "log error: VestaAgent error: 111: SetServiceStatus"}},
  };
  // The sink and events are shared by all cases, so both are cleared and FailFrom set before a
  // fresh service runs.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    events_.clear();
    sink_.Records.clear();
    sink_.FailFrom = c.FailFrom;
    TNTService service(sink_, Program(c.Registers));
    int result = service.ServiceMain();
    // The result tells where the start failed: -3 for registration or the first report, -1 for the
    // second, -2 for the running report; each maps to exit code 1.
    EXPECT_EQ(result, c.Result);
    EXPECT_EQ(events_, c.Events);
    EXPECT_EQ(ServiceExitCode(result), 1) << "a service that could not start fails";
  }
}

TEST_F(NTService, AFailedReportWhileStoppingIsLoggedAndTheStopGoesOn) {
  controlsInLoop_ = {SERVICE_CONTROL_STOP};
  // Records 1 to 3 (both start-pending and the running report) pass; the stop-pending and Stopped
  // reports fail, yet the stop still terminates and ServiceMain returns 0.
  sink_.FailFrom = 4;
  TNTService service(sink_, Program());
  EXPECT_EQ(service.ServiceMain(), 0);
  // Only the last five events, the stop sequence, are compared.
  EXPECT_EQ(std::vector<std::string>(events_.end() - 5, events_.end()),
            (std::vector<std::string>{"Stop pending cp3 hint0 accepts1",
                                      "log error: VestaAgent error: 111: SetServiceStatus", "terminate",
                                      "Stopped cp0 hint0 accepts1",
                                      "log error: VestaAgent error: 111: SetServiceStatus"}));
}

TEST_F(NTService, TheEventLogNamesTheAgentAndForAnErrorItsCode) {
  ReportToEventLog("Start", TEventType::Information, 0);
  ReportToEventLog("Serial port failed", TEventType::Error, 2);
  // With no code passed, the logged code comes from errno, so errno is set just before the call.
  errno = 13;
  ReportToEventLog("TCP/IP server failed", TEventType::Error);
  EXPECT_EQ(events_, (std::vector<std::string>{"log: VestaAgent: Start",
                                               "log error: VestaAgent error: 2: Serial port failed",
                                               "log error: VestaAgent error: 13: TCP/IP server failed"}));
}

TEST_F(NTService, AWatchdogPingThatCannotBeDeliveredIsLoggedOnceAndSoIsItsEnd) {
  TNTService service(sink_, Program());
  // Fail, fail, succeed, succeed, fail: only a change of outcome is logged, the first failure, the
  // first success after it and the next failure; repeats just ping.
  for (bool fails : {true, true, false, false, true}) {
    sink_.PingFails = fails;
    service.PingWatchdog();
  }
  EXPECT_EQ(events_, (std::vector<std::string>{"ping", "log error: VestaAgent error: 111: Watchdog notification failed",
                                               "ping", "ping", "log: VestaAgent: Watchdog notification delivered again",
                                               "ping", "ping",
                                               "log error: VestaAgent error: 111: Watchdog notification failed"}));
}

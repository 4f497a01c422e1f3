// A window instance started while the installed service runs watches only:
// the service holds the serial line and the TCP/IP port.
#include "../mail/fake_k9.h"
#include "agent_fixture.h"
#include "service/services.h"

class PassiveMonitor : public AgentFixture {
 protected:
  void SetUp() override {
    AgentFixture::SetUp();
    WriteIni("[Set]\r\nPort=COM2:19200,N,8,1\r\nIPPort=1234\r\n");
    makeMail_ = [](TMailHooks hooks) { return std::make_unique<TMail602>(FakeK9::Functions(), hooks); };
  }
  // Returns true when any recorded library call begins with "init ", that is, when the mail
  // gateway was started.
  bool MailGatewayStarted() const {
    for (const auto& call : k9_.Calls)
      if (call.rfind("init ", 0) == 0) return true;
    return false;
  }
  FakeK9 k9_;
};

// With ServiceInstanceActive set, only two log lines appear: no serial open, no listener on 1234,
// no request queue, pending list or cache, and no mail init. The codec FData and TimerTick exist
// in both cases.
TEST_F(PassiveMonitor, OpensNeitherTheLineNorTheServerAndSaysSo) {
  struct Case {
    bool ServiceActive;
    std::vector<std::string> Lines;
  } cases[] = {
      {true, {"---- Start Vesta Agent ----", "---- NT Service -----------"}},
      {false,
       {"---- Start Vesta Agent ----", "-OK- TCP/IP server open", "-OK- Serial port open: COM2:19200,N,8,1",
        "-OK- Mail gateway started"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ServiceActive ? "service active" : "no service");
    backend_.SerialOpenTimes.clear();
    k9_.Calls.clear();
    formOptions_.ServiceInstanceActive = c.ServiceActive;
    Start();
    std::vector<std::string> lines;
    // The first 12 characters of each log line are cut off before comparing, leaving the message
    // text.
    for (const auto& line : LogLines()) lines.push_back(line.substr(12));
    EXPECT_EQ(lines, c.Lines);
    EXPECT_EQ(backend_.SerialOpenTimes.empty(), c.ServiceActive);
    EXPECT_EQ(backend_.Network().Connect(1234) == nullptr, c.ServiceActive) << "listening";
    EXPECT_EQ(form_->RequestQueue() == nullptr, c.ServiceActive);
    EXPECT_EQ(form_->PendingRequests() == nullptr, c.ServiceActive);
    EXPECT_EQ(form_->Cache() == nullptr, c.ServiceActive);
    EXPECT_NE(form_->FData, nullptr) << "the codec is made all the same";
    EXPECT_NE(MailGatewayStarted(), c.ServiceActive);
    EXPECT_TRUE(form_->TimerTick.Enabled());
    // Time passes: the monitor neither opens the line later nor sends.
    Advance(65000);
    EXPECT_EQ(backend_.SerialOpenTimes.empty(), c.ServiceActive);
    EXPECT_EQ(frames_.empty(), c.ServiceActive);
    StopAndForget();
  }
}

// In passive mode, toggling Zastavit1 twice and calling three timer handlers directly must neither
// queue a frame nor open the serial line.
TEST_F(PassiveMonitor, TheMenusOfTheMonitorQueueNothingAndFailNothing) {
  formOptions_.ServiceInstanceActive = true;
  Start();
  form_->Zastavit1Click();
  form_->Zastavit1Click();
  form_->TimerANTimer();
  form_->TimerSMSTimer();
  form_->TimerMSGTimer();
  Advance(2000);
  EXPECT_TRUE(frames_.empty());
  EXPECT_TRUE(backend_.SerialOpenTimes.empty());
}

// Only the running unit counts as active. Without systemd no query is made at all. A query that
// fails with EIO counts as inactive and shows exactly one message box.
TEST(ServiceInstance, IsActiveWhenSystemdRunsTheUnitInAnyStateButStopped) {
  struct Case {
    const char* Name;
    bool Present;
    TServiceQuery Unit;
    int QueryFailure;
    bool Active;
    size_t Queries;
  } cases[] = {
      {"running", true, {true, stAutomatic, true}, 0, true, 1},
      {"installed, stopped", true, {true, stAutomatic, false}, 0, false, 1},
      {"not installed", true, {false, stOtherStart, false}, 0, false, 1},
      {"no systemd", false, {true, stAutomatic, true}, 0, false, 0},
      {"unreadable", true, {true, stAutomatic, true}, EIO, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    VirtualBackend backend;
    TApplication app(backend, {"/opt/vesta/vesta-agent"});
    backend.Services.SystemdPresent = c.Present;
    backend.Services.Unit = c.Unit;
    backend.Services.QueryFailure = {c.QueryFailure, "Failed to connect to bus"};
    // The text lookup returns an empty string for every TextNumber.
    TServices services(backend.Services, TAutostartEntry(""), "/opt/vesta/vesta-agent",
                       [](TextNumber) { return std::string(); });
    EXPECT_EQ(services.IsNTServiceRunning(), c.Active);
    EXPECT_EQ(backend.Services.Calls.size(), c.Queries);
    EXPECT_EQ(backend.MessageBoxes.size(), c.QueryFailure ? 1u : 0u) << "a failure is shown";
  }
}

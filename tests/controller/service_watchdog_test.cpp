// The agent as a service tells systemd's watchdog that it lives from a
// timer of its own on the main loop: the pings go on while polling is
// halted or a settings dialog holds it.
#include "agent_fixture.h"
#include "service/nt_service.h"

namespace {

// The service manager's side: when each watchdog ping came.
class PingRecorder : public IServiceStatusSink {
 public:
  explicit PingRecorder(VirtualBackend& backend) : backend_(backend) {}
  bool SetServiceStatus(const TServiceStatusRecord&, int&) override { return true; }
  bool PingWatchdog(int&) override {
    PingTimes.push_back(backend_.ElapsedMs());
    return true;
  }
  std::vector<int64_t> PingTimes;

 private:
  VirtualBackend& backend_;
};

class ServiceWatchdog : public AgentFixture {
 protected:
  // Runs the agent as the service with pings every 500 ms; while loop
  // plays the message loop. Returns the pings' times.
  std::vector<int64_t> RunService(const std::function<void()>& loop) {
    formOptions_.RunAsService = true;
    WriteIni("[Set]\r\nLang=Eng\r\n");
    PingRecorder sink(backend_);
    TNTService service(sink,
                       {.RegisterCtrlHandler = [](std::function<void(int)>) { return true; },
                        .CreateForms = [this] { Start(); },
                        .RunMessageLoop = loop,
                        .TerminateApplication = [] {}},
                       500);
    EXPECT_EQ(service.ServiceMain(), 0);
    return sink.PingTimes;
  }
};

}  // namespace

TEST_F(ServiceWatchdog, PingsComeAtHalfTheIntervalWhilePollingIsSuspended) {
  struct Case {
    const char* Name;
    std::function<void()> Suspend;
  } cases[] = {
      {"polling halted from the menu",
       [this] {
         form_->Zastavit1->Click();
         ASSERT_FALSE(form_->TimerTick.Enabled());
         backend_.AdvanceMs(5000);
       }},
      {"a settings dialog open",
       [this] {
         backend_.ModalActions.push_back([this](TForm&) {
           ASSERT_FALSE(form_->TimerTick.Enabled());
           backend_.AdvanceMs(5000);
         });
         form_->VpisuLogu1->Click();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<int64_t> pings = RunService([&] {
      backend_.AdvanceMs(1000);
      c.Suspend();
    });
    ASSERT_EQ(pings.size(), 12u);
    for (size_t i = 0; i < pings.size(); ++i) EXPECT_EQ(pings[i] - startMs_, 500 * static_cast<int64_t>(i + 1));
    StopAndForget();
  }
}

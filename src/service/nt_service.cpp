/*
 * ServiceMain registers the control handler and reports start pending. RunService reports start
 * pending again, creates the forms, reports running and runs the message loop with a watchdog
 * alive for the loop's whole length. Every report goes through ReportServiceStatus, which fills
 * the shared status record, numbers the pending states and logs a failed report. A stop control
 * reports stop pending, asks the application to end and reports stopped.
 */
#include "service/nt_service.h"

#include "platform/systemd/service_watchdog.h"
#include "service/event_log.h"

namespace {
constexpr int kStartWaitHintMs = 3000;
}

TNTService::TNTService(IServiceStatusSink& sink, TServiceProgram program, int watchdogIntervalMs)
    : sink_(sink), program_(std::move(program)), watchdogIntervalMs_(watchdogIntervalMs) {}

int TNTService::ServiceMain() {
  bool registered = program_.RegisterCtrlHandler(
      [this](int control) { ServiceCtrlHandler(control); });
  // Either failure here still ends with a stopped report.
  if (!registered || !ReportServiceStatus(SERVICE_START_PENDING, kStartWaitHintMs)) {
    ReportServiceStatus(SERVICE_STOPPED, 0);
    return -3;
  }
  return RunService();
}

int TNTService::RunService() {
  if (!ReportServiceStatus(SERVICE_START_PENDING, kStartWaitHintMs)) return -1;
  program_.CreateForms();
  if (!ReportServiceStatus(SERVICE_RUNNING, kStartWaitHintMs)) return -2;
  // Pings come from the message loop itself: a loop that hangs stops them.
  TServiceWatchdog watchdog(watchdogIntervalMs_, [this] { PingWatchdog(); });
  program_.RunMessageLoop();
  return 0;
}

void TNTService::PingWatchdog() {
  int error = 0;
  const bool delivered = sink_.PingWatchdog(error);
  // Only a change of outcome is logged: a failure after a failure, or a delivery after a delivery,
  // returns here.
  if (delivered == !pingFailed_) return;
  pingFailed_ = !delivered;
  if (pingFailed_)
    ReportToEventLog("Watchdog notification failed", TEventType::Error, error);
  else
    ReportToEventLog("Watchdog notification delivered again", TEventType::Information);
}

void TNTService::ServiceCtrlHandler(int control) {
  if (control != SERVICE_CONTROL_STOP) {
    // Any other control only reports the current state again.
    ReportServiceStatus(status_.CurrentState, 0);
    return;
  }
  ReportServiceStatus(SERVICE_STOP_PENDING, 0);
  StopApplication();
  ReportServiceStatus(SERVICE_STOPPED, 0);
}

void TNTService::StopApplication() { program_.TerminateApplication(); }

bool TNTService::ReportServiceStatus(int state, int waitHint) {
  // Stop is refused while starting and accepted in every other state, stopped included.
  status_.ControlsAccepted = state == SERVICE_START_PENDING ? 0 : SERVICE_ACCEPT_STOP;
  status_.CurrentState = state;
  status_.WaitHint = waitHint;
  // Running and stopped carry check point 0. Each pending report takes the next number: 1 for the
  // first start pending, 2 for the second.
  status_.CheckPoint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : checkPoint_++;
  int error = 0;
  if (sink_.SetServiceStatus(status_, error)) return true;
  ReportToEventLog("SetServiceStatus", TEventType::Error, error);
  return false;
}

int ServiceExitCode(int serviceMainResult) { return serviceMainResult == 0 ? 0 : 1; }

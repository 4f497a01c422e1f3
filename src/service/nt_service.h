#pragma once
// The agent as a system service: its main routine, its control handler and
// its status reports, in the order the service manager expects them. Under
// systemd each report is a notification; SIGTERM is the stop control.
#include <functional>

#include "platform/systemd/service_status.h"

// What the service runs: supplied by the program entry.
struct TServiceProgram {
  // Routes the controls (SIGTERM) to the handler; false when it cannot.
  std::function<bool(std::function<void(int control)> handler)> RegisterCtrlHandler;
  // Creates the main form and the about box; the form stays hidden.
  std::function<void()> CreateForms;
  // Runs the message loop until the application ends.
  std::function<void()> RunMessageLoop;
  // Asks the application to end; the loop returns at its next pass.
  std::function<void()> TerminateApplication;
};

class TNTService {
 public:
  // watchdogIntervalMs: how often the message loop tells the watchdog it
  // lives (WatchdogPingIntervalMs); 0 for no watchdog.
  TNTService(IServiceStatusSink& sink, TServiceProgram program, int watchdogIntervalMs = 0);

  // 0 after a stop; the result of RunService, or -3 when the handler
  // could not be registered or the first report failed.
  int ServiceMain();
  // 0 after the message loop, -1 or -2 when a report failed before it.
  int RunService();
  void ServiceCtrlHandler(int control);
  void StopApplication();
  bool ReportServiceStatus(int state, int waitHint);
  // One WATCHDOG=1; a failure is written to the event log once, and so is
  // the first success after it.
  void PingWatchdog();

  const TServiceStatusRecord& Status() const { return status_; }

 private:
  IServiceStatusSink& sink_;
  TServiceProgram program_;
  TServiceStatusRecord status_;
  int checkPoint_ = 1;
  int watchdogIntervalMs_;
  bool pingFailed_ = false;
};

// The exit code of the process for ServiceMain's result: 0 for a service
// that ran and stopped, 1 for one that could not start.
int ServiceExitCode(int serviceMainResult);

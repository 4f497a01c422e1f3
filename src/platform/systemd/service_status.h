#pragma once
// The service's status as the service control manager keeps it, and its
// delivery to systemd: each report becomes a notification on the socket
// systemd names in NOTIFY_SOCKET (its readiness protocol).
#include <string>

enum TServiceState {
  SERVICE_STOPPED = 1,
  SERVICE_START_PENDING = 2,
  SERVICE_STOP_PENDING = 3,
  SERVICE_RUNNING = 4,
};
constexpr int SERVICE_WIN32_OWN_PROCESS = 16;
constexpr int SERVICE_ACCEPT_STOP = 1;
// Control codes: SIGTERM (and SIGINT) stop, SIGHUP interrogates.
constexpr int SERVICE_CONTROL_STOP = 1;
constexpr int SERVICE_CONTROL_INTERROGATE = 4;

struct TServiceStatusRecord {
  int ServiceType = SERVICE_WIN32_OWN_PROCESS;
  int CurrentState = SERVICE_STOPPED;
  int ControlsAccepted = 0;
  int Win32ExitCode = 0;
  int ServiceSpecificExitCode = 0;
  int CheckPoint = 0;
  int WaitHint = 0;
};

// The state as the status line shows it.
std::string ServiceStateText(int state);
// The notification for one report: READY=1 when running, STOPPING=1 when
// stopping, always STATUS=, and EXTEND_TIMEOUT_USEC= for a wait hint.
std::string NotifyMessage(const TServiceStatusRecord& status);

// Where status reports go.
class IServiceStatusSink {
 public:
  virtual ~IServiceStatusSink() = default;
  // False with an errno value when the report could not be delivered.
  virtual bool SetServiceStatus(const TServiceStatusRecord& status, int& error) = 0;
  // Tells the watchdog the service lives (WATCHDOG=1); false with an errno
  // value when that could not be delivered.
  virtual bool PingWatchdog(int& error) = 0;
};

// Sends one datagram to a notification socket: a path, or an abstract
// name written with a leading '@'. An empty address sends nothing and
// succeeds (no service manager listens).
bool SdNotify(const std::string& socketAddress, const std::string& message, int& error);

// Reports to the socket NOTIFY_SOCKET named when this object was made.
class TSdNotifySink final : public IServiceStatusSink {
 public:
  TSdNotifySink();
  bool SetServiceStatus(const TServiceStatusRecord& status, int& error) override;
  bool PingWatchdog(int& error) override;

 private:
  std::string address_;
};

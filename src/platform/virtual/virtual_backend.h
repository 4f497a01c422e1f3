#pragma once
// The backend of the tests: time stands still until the test advances it;
// timers, posted messages, serial bytes and socket events then happen in
// order, all on the calling thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/virtual/virtual_http.h"
#include "platform/virtual/virtual_serial.h"
#include "platform/virtual/virtual_service_manager.h"
#include "platform/virtual/virtual_socket.h"

class VirtualTrayIcon;

class VirtualBackend final : public IBackend {
 public:
  VirtualBackend();
  ~VirtualBackend() override;

  // --- test side ---
  // Milliseconds since the virtual start.
  int64_t ElapsedMs() const { return nowMs_; }
  // Moves time forward, firing every timer that falls due, in order.
  void AdvanceMs(int64_t ms);
  // Runs the posted messages waiting now.
  void RunPending();
  // The serial line at a device path; created on first use. A path no line
  // was made for, or whose line is not Present, cannot be opened (ENOENT).
  VirtualSerialLine& SerialLine(const std::string& path);
  VirtualNetwork& Network() { return network_; }
  VirtualHttp& Http() { return http_; }

  struct MessageBoxCall {
    std::string Text, Caption;
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
  };
  std::vector<MessageBoxCall> MessageBoxes;
  TModalResult MessageBoxAnswer = mrOK;
  // Called while a box is up: a test looks at the windows behind it.
  std::function<void()> WhileMessageBox;

  // Modal forms: each shown form is recorded where it was placed; the
  // actions are the user's steps, taken in order until the form closes.
  // A form still open when they run out is closed as by its window's close
  // button (modal result Cancel).
  struct ModalCall {
    std::string ClassName, Caption;
    int Left, Top, Width, Height;
  };
  std::vector<ModalCall> Modals;
  std::deque<std::function<void(TForm&)>> ModalActions;
  int ModalsClosedByBackend = 0;

  // The save dialog: recorded, and answered with SaveDialogAnswer (empty:
  // cancelled).
  std::vector<std::string> SaveDialogStarts;
  std::string SaveDialogAnswer;
  // The open dialog, likewise.
  std::vector<std::string> OpenDialogStarts;
  std::string OpenDialogAnswer;
  std::vector<THelpRequest> HelpRequests;
  // What SerialDevices reports.
  std::vector<std::string> SerialDevicesPresent;
  bool TrayAvailable = true;
  int TrayAddCalls = 0;
  int TrayRemoveCalls = 0;
  std::string TrayTip;
  bool TrayShown = false;
  bool CursorReadable = true;
  // The last tray icon made; a test clicks it through its OnNotify.
  ITrayIcon* Tray = nullptr;
  // When the agent tried to open a serial device (ms since the virtual start).
  std::vector<int64_t> SerialOpenTimes;
  bool Quitting = false;
  int ExitCode = 0;
  VirtualServiceManager Services;

  // --- IBackend ---
  TDateTime Now() override;
  int64_t MonotonicMs() override { return nowMs_; }
  int StartTimer(int intervalMs, std::function<void()> onTimer) override;
  void StopTimer(int id) override;
  void Post(std::function<void()> fn) override;
  // Runs with the posted functions: RunPending ends the pass.
  void AtEndOfPass(std::function<void()> fn) override { Post(std::move(fn)); }
  std::unique_ptr<ISerialDevice> OpenSerial(const std::string& path, int& error) override;
  std::vector<std::string> SerialDevices() override { return SerialDevicesPresent; }
  std::unique_ptr<IServerListener> Listen(const std::string& bindAddress, int port,
                                          std::string& error) override;
  std::unique_ptr<IHttpServer> ServeHttp(const std::string& bindAddress, int port, THttpService service,
                                         std::string& error) override {
    return http_.Serve(bindAddress, port, std::move(service), error);
  }
  std::unique_ptr<ITrayIcon> CreateTrayIcon() override;
  TModalResult MessageBox(const std::string& text, const std::string& caption, TMsgDlgType type,
                          TMsgDlgButtons buttons) override;
  void FormVisibilityChanged(TForm&) override {}
  void RunModal(TForm& form) override;
  bool ExecuteSaveDialog(TSaveDialog& dialog) override;
  bool ExecuteOpenDialog(TOpenDialog& dialog) override;
  void ShowHelp(const THelpRequest& request) override { HelpRequests.push_back(request); }
  bool CursorPos(int& x, int& y) override;
  IServiceManager& ServiceManager() override { return Services; }
  int Run() override;
  void Quit(int exitCode) override;

  // The start of virtual time as a date-time (2026-12-11 08:00:00).
  TDateTime StartTime;

 private:
  struct Timer {
    int Id;
    int Interval;
    int64_t DueMs;
    std::function<void()> OnTimer;
  };
  Timer* NextDue(int64_t untilMs);

  int64_t nowMs_ = 0;
  int nextTimerId_ = 1;
  std::map<int, Timer> timers_;
  std::mutex postMutex_;
  std::deque<std::function<void()>> posted_;
  std::map<std::string, std::unique_ptr<VirtualSerialLine>> lines_;
  VirtualNetwork network_;
  VirtualHttp http_;
};

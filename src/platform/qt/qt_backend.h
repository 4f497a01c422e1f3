#pragma once
// The production backend on Qt 6: its event loop, wall clock, timers,
// serial devices watched by socket notifiers, TCP server and tray icon.
// With widgets off (no display, or "/console") only Qt Core and Network run.
#include <map>
#include <memory>
#include <vector>

#include "platform/core/backend.h"
#include "platform/system/wall_clock.h"

class QCoreApplication;
class QTimer;
class QtRenderer;

class QtBackend final : public IBackend {
 public:
  // widgets: show windows and the tray icon (needs a display).
  QtBackend(int& argc, char** argv, bool widgets);
  ~QtBackend() override;

  bool Widgets() const { return widgets_; }
  // SIGTERM, SIGINT and SIGHUP call handler with the signal on the main
  // thread. False when the signals could not be routed there.
  bool OnTerminateSignal(std::function<void(int signal)> handler);
  // Replaces the systemd service manager (tests).
  void SetServiceManager(std::unique_ptr<IServiceManager> manager);

  TDateTime Now() override;
  int64_t MonotonicMs() override { return MonotonicNowMs(); }
  int StartTimer(int intervalMs, std::function<void()> onTimer) override;
  void StopTimer(int id) override;
  void Post(std::function<void()> fn) override;
  void AtEndOfPass(std::function<void()> fn) override;
  std::unique_ptr<ISerialDevice> OpenSerial(const std::string& path, int& error) override;
  std::vector<std::string> SerialDevices() override;
  std::unique_ptr<IServerListener> Listen(const std::string& bindAddress, int port,
                                          std::string& error) override;
  std::unique_ptr<IHttpServer> ServeHttp(const std::string& bindAddress, int port, THttpService service,
                                         std::string& error) override;
  std::unique_ptr<ITrayIcon> CreateTrayIcon() override;
  TModalResult MessageBox(const std::string& text, const std::string& caption, TMsgDlgType type,
                          TMsgDlgButtons buttons) override;
  void FormVisibilityChanged(TForm& form) override;
  void RunModal(TForm& form) override;
  bool ExecuteSaveDialog(TSaveDialog& dialog) override;
  bool ExecuteOpenDialog(TOpenDialog& dialog) override;
  void ShowHelp(const THelpRequest& request) override;
  bool CursorPos(int& x, int& y) override;
  IServiceManager& ServiceManager() override { return *services_; }
  int Run() override;
  void Quit(int exitCode) override;

 private:
  bool widgets_;
  std::unique_ptr<QCoreApplication> app_;
  std::unique_ptr<QtRenderer> renderer_;
  std::unique_ptr<class QtHelp> help_;
  std::map<int, QTimer*> timers_;
  int nextTimerId_ = 1;
  std::function<void(int signal)> terminateHandler_;
  std::unique_ptr<class QSocketNotifier> signalNotifier_;
  std::unique_ptr<IServiceManager> services_;
  // Run when the event dispatcher is about to wait for events.
  std::vector<std::function<void()>> endOfPass_;
  bool endOfPassHooked_ = false;
  void RunEndOfPass();
};

// True when a display server answers: the X server DISPLAY names accepts a
// connection, or the Wayland compositor's socket does. A variable that is
// set alone is not enough: Qt's platform plugin would abort the program.
bool DisplayAvailable();

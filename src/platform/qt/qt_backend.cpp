#include "platform/qt/qt_backend.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <QSocketNotifier>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "platform/components/file_controls.h"
#include "platform/components/form.h"
#include "platform/system/posix_serial.h"
#include "platform/system/serial_devices.h"
#include "platform/systemd/systemctl_service_manager.h"
#include "platform/qt/qt_help.h"
#include "platform/qt/qt_http.h"
#include "platform/qt/qt_renderer.h"
#include "platform/qt/qt_serial.h"
#include "platform/qt/qt_socket.h"
#include "platform/qt/qt_tray.h"
#include "platform/system/wall_clock.h"

namespace {
int signalPipe[2] = {-1, -1};

void OnSignal(int sig) {
  char c = static_cast<char>(sig);
  // Nothing else is safe in a signal handler; the loop reads the pipe.
  [[maybe_unused]] auto n = write(signalPipe[1], &c, 1);
}
}  // namespace

bool QtBackend::OnTerminateSignal(std::function<void(int signal)> handler) {
  terminateHandler_ = std::move(handler);
  if (signalNotifier_) return true;
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  signalNotifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(signalNotifier_.get(), &QSocketNotifier::activated, [this] {
    char buf[16];
    ssize_t n;
    while ((n = read(signalPipe[0], buf, sizeof buf)) > 0)
      for (ssize_t i = 0; i < n; ++i)
        if (terminateHandler_) terminateHandler_(buf[i]);
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  // A hang-up of the terminal or session ends the agent the ordinary way.
  bool routed = true;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) routed = sigaction(sig, &sa, nullptr) == 0 && routed;
  return routed;
}

void QtBackend::SetServiceManager(std::unique_ptr<IServiceManager> manager) {
  services_ = std::move(manager);
}

// The icons and pictures compiled into the static library; without this
// call the linker leaves them out and every icon is blank.
static void InitResources() { Q_INIT_RESOURCE(resources); }

QtBackend::QtBackend(int& argc, char** argv, bool widgets)
    : widgets_(widgets), services_(std::make_unique<TSystemctlServiceManager>()) {
  InitResources();
  // A write to a pipe nobody reads (standard output piped into a program
  // that has ended) fails with EPIPE instead of ending the agent.
  std::signal(SIGPIPE, SIG_IGN);
  if (widgets_) {
    auto* app = new QApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    // Every window (and the task bar) shows the program's icon; the desktop
    // entry of the same name finds the running program.
    QApplication::setWindowIcon(QIcon(":/images/vesta-agent.png"));
    QGuiApplication::setDesktopFileName("vesta-agent");
    app_.reset(app);
    renderer_ = std::make_unique<QtRenderer>();
  } else {
    // Headless, nothing needs GLib's main loop, and Qt's own one runs a due
    // timer on every pass. Under GLib a timer that has fired drops to idle
    // priority until a posted event comes, so with many busy clients always
    // readable the polling tick fell tens of milliseconds behind. Only the
    // choice at start-up: programs started later choose for themselves.
    const bool chosen = qEnvironmentVariableIsSet("QT_NO_GLIB");
    if (!chosen) qputenv("QT_NO_GLIB", "1");
    app_ = std::make_unique<QCoreApplication>(argc, argv);
    if (!chosen) qunsetenv("QT_NO_GLIB");
  }
}

QtBackend::~QtBackend() {
  help_.reset();
  // Posted functions may own objects whose destructors talk to Qt: run them
  // while the application still exists.
  QCoreApplication::sendPostedEvents();
  // Timers stopped since the loop last ran wait for their deferred delete,
  // which only a loop would carry out otherwise.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  signalNotifier_.reset();
  for (auto& [id, timer] : timers_) delete timer;
  renderer_.reset();
}

TDateTime QtBackend::Now() { return LocalNow(); }

int QtBackend::StartTimer(int intervalMs, std::function<void()> onTimer) {
  int id = nextTimerId_++;
  auto* timer = new QTimer();
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(intervalMs);
  QObject::connect(timer, &QTimer::timeout, [fn = std::move(onTimer)] { fn(); });
  timer->start();
  timers_[id] = timer;
  return id;
}

void QtBackend::StopTimer(int id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->stop();
  // The timer may be stopped from its own timeout handler.
  it->second->deleteLater();
  timers_.erase(it);
}

void QtBackend::Post(std::function<void()> fn) {
  QMetaObject::invokeMethod(app_.get(), std::move(fn), Qt::QueuedConnection);
}

void QtBackend::AtEndOfPass(std::function<void()> fn) {
  if (!endOfPassHooked_) {
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) {
      Post(std::move(fn));
      return;
    }
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { RunEndOfPass(); });
    endOfPassHooked_ = true;
  }
  endOfPass_.push_back(std::move(fn));
}

void QtBackend::RunEndOfPass() {
  if (endOfPass_.empty()) return;
  // What these queue runs at the end of the next pass.
  std::vector<std::function<void()>> due;
  due.swap(endOfPass_);
  for (auto& fn : due) fn();
}

std::unique_ptr<ISerialDevice> QtBackend::OpenSerial(const std::string& path, int& error) {
  auto device = PosixSerialDevice::Open(path, error);
  if (!device) return nullptr;
  return std::make_unique<QtSerialDevice>(std::move(device));
}

std::vector<std::string> QtBackend::SerialDevices() { return SerialDevicesPresent(); }

std::unique_ptr<IServerListener> QtBackend::Listen(const std::string& bindAddress, int port,
                                                  std::string& error) {
  return QtListener::Listen(bindAddress, port, error);
}

std::unique_ptr<IHttpServer> QtBackend::ServeHttp(const std::string& bindAddress, int port,
                                                  THttpService service, std::string& error) {
  return ServeQtHttp(bindAddress, port, std::move(service), error);
}

std::unique_ptr<ITrayIcon> QtBackend::CreateTrayIcon() {
  return std::make_unique<QtTrayIcon>(widgets_);
}

TModalResult QtBackend::MessageBox(const std::string& text, const std::string& caption,
                                   TMsgDlgType type, TMsgDlgButtons buttons) {
  QMessageBox box;
  box.setWindowTitle(QString::fromStdString(caption));
  box.setText(QString::fromStdString(text));
  box.setIcon(type == mtWarning         ? QMessageBox::Warning
              : type == mtError         ? QMessageBox::Critical
              : type == mtConfirmation  ? QMessageBox::Question
                                        : QMessageBox::Information);
  if (buttons == mbYesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
  } else if (buttons == mbOKCancel) {
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  switch (box.exec()) {
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    case QMessageBox::Cancel: return mrCancel;
    default: return mrOK;
  }
}

void QtBackend::FormVisibilityChanged(TForm& form) {
  if (renderer_) renderer_->FormVisibilityChanged(form);
}

void QtBackend::RunModal(TForm& form) {
  if (renderer_) {
    renderer_->RunModal(form);
    return;
  }
  // Nobody to answer without a display: the form is cancelled.
  form.SetModalResult(mrCancel);
  form.CloseModal();
}

bool QtBackend::ExecuteSaveDialog(TSaveDialog& dialog) {
  if (!widgets_) return false;
  QFileDialog box(QApplication::activeModalWidget(), QString::fromStdString(dialog.Title));
  if (box.parentWidget()) box.setWindowModality(Qt::WindowModal);
  box.setAcceptMode(QFileDialog::AcceptSave);
  box.setFileMode(QFileDialog::AnyFile);
  box.setDirectory(QString::fromStdString(dialog.InitialDir));
  box.selectFile(QString::fromStdString(dialog.FileName));
  // A new file name is the point of the dialog: no overwrite question.
  box.setOption(QFileDialog::DontConfirmOverwrite);
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
  dialog.FileName = box.selectedFiles().front().toStdString();
  return true;
}

bool QtBackend::ExecuteOpenDialog(TOpenDialog& dialog) {
  if (!widgets_) return false;
  QFileDialog box(QApplication::activeModalWidget(), QString::fromStdString(dialog.Title));
  // Modal to the dialog that asked only: the help window stays usable.
  if (box.parentWidget()) box.setWindowModality(Qt::WindowModal);
  box.setAcceptMode(QFileDialog::AcceptOpen);
  box.setFileMode(QFileDialog::ExistingFile);
  box.setDirectory(QString::fromStdString(dialog.InitialDir));
  box.selectFile(QString::fromStdString(dialog.FileName));
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
  dialog.FileName = box.selectedFiles().front().toStdString();
  return true;
}

void QtBackend::ShowHelp(const THelpRequest& request) {
  if (!widgets_) return;
  if (!help_) help_ = std::make_unique<QtHelp>();
  help_->Show(request);
}

bool QtBackend::CursorPos(int& x, int& y) {
  if (!widgets_) return false;
  QPoint p = QCursor::pos();
  x = p.x();
  y = p.y();
  return true;
}

int QtBackend::Run() { return app_->exec(); }

void QtBackend::Quit(int exitCode) { app_->exit(exitCode); }

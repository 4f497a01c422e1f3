// Program entry: the switches, the backend, and the window or the service.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "controller/command_line.h"
#include "controller/main_form.h"
#include "dialogs/about_box.h"
#include "dialogs/version_text.h"
#include "platform/core/application.h"
#include "platform/qt/qt_backend.h"
#include "platform/systemd/service_watchdog.h"
#include "service/nt_service.h"
#include "service/services.h"

namespace {

// The agent under systemd: no window, every event-log line on standard
// output (the journal keeps it), status reports on NOTIFY_SOCKET.
int RunAsService(QtBackend& backend, TApplication& application) {
  // form and aboutBox sit outside the lambdas so they outlive CreateForms; declared in this order,
  // aboutBox, which gets form's FNls pointer, is destroyed first.
  std::unique_ptr<TMainForm> form;
  std::unique_ptr<TAboutBox> aboutBox;
  TSdNotifySink sink;
  TNTService service(
      sink,
      {.RegisterCtrlHandler =
           [&backend](std::function<void(int)> handler) {
             // SIGHUP asks for status, every other termination signal stops the service.
             return backend.OnTerminateSignal([handler](int signal) {
               handler(signal == SIGHUP ? SERVICE_CONTROL_INTERROGATE : SERVICE_CONTROL_STOP);
             });
           },
       .CreateForms =
           [&] {
             // ConsoleEcho is on here whatever the display, since no window shows the log.
             form = std::make_unique<TMainForm>(
                 TMainFormOptions{.ConsoleEcho = true, .RunAsService = true});
             form->FormCreate();
             aboutBox = std::make_unique<TAboutBox>(form->FNls.get());
           },
       .RunMessageLoop = [&application] { application.Run(); },
       .TerminateApplication = [&application] { application.Terminate(0); }},
      WatchdogPingIntervalMs());
  int result = service.ServiceMain();
  // Stopped by the service control: destroyed without FormClose.
  if (form) form->FormDestroy();
  // ServiceExitCode turns the service result into the process exit code.
  return ServiceExitCode(result);
}

int RunAsWindow(QtBackend& backend, TApplication& application, bool widgets) {
  // Until the main form takes the log, a box nobody can see goes to stderr.
  application.OnUnshownMessage = [](const std::string&, const std::string& text) {
    std::fprintf(stderr, "vesta-agent: %s\n", text.c_str());
  };
  // The text lookup answers every number with an empty string; services is asked here only whether
  // the service instance runs.
  TServices services(backend.ServiceManager(), TAutostartEntry(TAutostartEntry::UserFolder()),
                     application.ExeName, [](TextNumber) { return std::string(); });
  TMainForm form({.ConsoleEcho = !widgets,
                  .ServiceInstanceActive = services.IsNTServiceRunning()});
  // A termination signal closes the main form rather than ending the process at once.
  backend.OnTerminateSignal([&form](int) { form.Close(); });
  form.FormCreate();
  // Made after form and so destroyed before it, since it holds form's FNls pointer.
  TAboutBox aboutBox(form.FNls.get());
  int exitCode = application.Run();
  // FormDestroy runs after the message loop has returned.
  form.FormDestroy();
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> params(argv, argv + argc);
  TCommandLine commandLine = ParseCommandLine(params);
  const std::string program = "vesta-agent";
  // Help and version print and exit 0, an unknown switch prints usage to stderr and exits 2; only
  // Run goes on.
  switch (commandLine.Action) {
    case TCommandLineAction::Help:
      std::fputs(UsageText(program).c_str(), stdout);
      return 0;
    case TCommandLineAction::Version:
      std::printf("Vesta Agent %s\n", AgentVersionWithPackage().c_str());
      return 0;
    case TCommandLineAction::UnknownSwitch:
      std::fprintf(stderr, "%s: unknown switch \"%s\"\n%s", program.c_str(),
                   commandLine.UnknownSwitch.c_str(), UsageText(program).c_str());
      return 2;
    case TCommandLineAction::Run:
      break;
  }
  // A window is wanted only when neither the console nor the service switch was given; without an
  // answering display the run falls back to console mode.
  bool widgets = !commandLine.Console && !commandLine.Service;
  if (widgets && !DisplayAvailable()) {
    widgets = false;
    // Said only where someone meant to show a window.
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
      std::fprintf(stderr, "%s: no display answers; running as /console\n", program.c_str());
  }

  // Any std::exception from the backend or the run ends the program with exit code 1 after one
  // line on stderr.
  try {
    QtBackend backend(argc, argv, widgets);
    TApplication application(backend, commandLine.Params);
    application.ExeName = ExecutablePath(argv[0]);
    // Headless follows widgets, so a fallback from a missing display also runs headless.
    application.Headless = !widgets;
    if (commandLine.Service) return RunAsService(backend, application);
    return RunAsWindow(backend, application, widgets);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), e.what());
    return 1;
  }
}

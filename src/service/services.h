#pragma once
// The agent's own service as the window instance and the "Služby" dialog
// see it: the systemd unit and the desktop-session start. Every refusal of
// the system is shown to the user, permission denied in the agent's words.
#include <functional>
#include <string>

#include "language/text_numbers.h"
#include "platform/system/autostart_entry.h"
#include "platform/system/service_manager.h"
#include "platform/core/worker_thread.h"

class TServices {
 public:
  // executable: what the unit and the autostart entry start; text: the
  // language texts (137 caption, 200 permission denied).
  TServices(IServiceManager& manager, TAutostartEntry autostart, std::string executable,
            std::function<std::string(TextNumber)> text);
  // Waits for the systemctl call still running.
  ~TServices();

  // systemd runs the machine (the service page applies).
  bool IsNT() { return manager_.Present(); }
  // Under systemd: the unit is in any state but stopped. False otherwise,
  // and when that could not be read. Asks at once (before the main loop).
  bool IsNTServiceRunning();

  // Each of the three below asks systemctl on the worker thread; done runs
  // on the main thread once a refusal has been shown. Not while Working.
  // installed: the unit is installed; query then holds its start type and
  // whether it runs.
  void QueryNTService(std::function<void(bool installed, const TServiceQuery& query)> done);
  // manual: started on demand, otherwise automatically (enabled).
  void InstallNTService(bool manual, std::function<void()> done);
  // Stops the unit and, when deleteService, removes it; stopped: it was
  // seen stopped.
  void StopNTService(bool deleteService, std::function<void(bool stopped)> done);
  // A systemctl call runs, or its ending has not come yet.
  bool Working() const { return worker_ && worker_->Busy(); }

  bool IsWin95ServiceSet();
  void SetWin95Service(bool on);

  // An information box captioned with language text 137: the system's
  // text, or language text 200 for permission denied.
  void ShowLastSystemError(const TSystemError& error);

 private:
  // What a systemctl call brought back to the main thread.
  struct Outcome {
    bool Ok = true;
    TSystemError Error;
    TServiceQuery Query;
    bool Stopped = false;
    bool Removed = false;
  };
  void RunOnWorker(std::function<Outcome()> work, std::function<void(const Outcome&)> done);

  IServiceManager& manager_;
  TAutostartEntry autostart_;
  std::string executable_;
  std::function<std::string(TextNumber)> text_;
  std::unique_ptr<TWorkerThread> worker_;
};

#pragma once
// The agent's own service as the window instance and the "Služby" dialog
// see it: the systemd unit and the desktop-session start. Every refusal of
// the system is shown to the user, permission denied in the agent's words.
#include <functional>
#include <string>

#include "language/text_numbers.h"
#include "platform/autostart_entry.h"
#include "platform/service_manager.h"

class TServices {
 public:
  // executable: what the unit and the autostart entry start; text: the
  // language texts (137 caption, 200 permission denied).
  TServices(IServiceManager& manager, TAutostartEntry autostart, std::string executable,
            std::function<std::string(TextNumber)> text);

  // systemd runs the machine (the service page applies).
  bool IsNT() { return manager_.Present(); }
  // Under systemd: the unit is in any state but stopped. False otherwise,
  // and when that could not be read.
  bool IsNTServiceRunning();
  // Whether the unit is installed; startTypeIndex and running are set only
  // when they could be read.
  bool QueryNTService(int& startTypeIndex, bool& running);
  // manual: started on demand, otherwise automatically (enabled).
  void InstallNTService(bool manual);
  // Stops the unit and, when deleteService, removes it; returns whether it
  // was seen stopped.
  bool StopNTService(bool deleteService);

  bool IsWin95ServiceSet();
  void SetWin95Service(bool on);

  // An information box captioned with language text 137: the system's
  // text, or language text 200 for permission denied.
  void ShowLastSystemError(const TSystemError& error);

 private:
  IServiceManager& manager_;
  TAutostartEntry autostart_;
  std::string executable_;
  std::function<std::string(TextNumber)> text_;
};

#pragma once
// The desktop-session start of the agent: an XDG autostart entry,
// VestaAgent.desktop in the user's autostart folder, that starts the
// executable hidden in the tray ("/hide") when the user logs in.
#include <string>

#include "platform/system/system_error.h"

class TAutostartEntry {
 public:
  // folder: where the desktop starts entries from.
  explicit TAutostartEntry(std::string folder) : folder_(std::move(folder)) {}
  // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart; "" when neither
  // the variable nor a home folder is known.
  static std::string UserFolder();

  std::string FileName() const { return folder_ + "/VestaAgent.desktop"; }
  // The entry is there with a command, and not hidden (switched off).
  bool IsSet() const;
  // on: (re)writes the entry for executable, creating the folder; off:
  // deletes it. False with the error when the file system refused.
  bool Set(bool on, const std::string& executable, TSystemError& error) const;

 private:
  std::string folder_;
};

// The entry's text: a desktop entry whose Exec starts executable with "/hide".
std::string AutostartEntryText(const std::string& executable);

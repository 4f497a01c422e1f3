/*
 * Sends event-log entries to syslog, or to a catcher installed by CatchSystemLog. The catcher
 * lives in a function-local static, so it exists before its first use.
 */
#include "platform/system/system_log.h"

#include <syslog.h>

namespace {
std::function<void(TEventType, const std::string&)>& Catcher() {
  static std::function<void(TEventType, const std::string&)> catcher;
  return catcher;
}
}  // namespace

void CatchSystemLog(std::function<void(TEventType type, const std::string& text)> catcher) {
  Catcher() = std::move(catcher);
}

void WriteSystemLog(TEventType type, const std::string& text) {
  if (Catcher()) {
    Catcher()(type, text);
    return;
  }
  // The log connection is opened on the first entry that actually goes to syslog, not at start.
  static bool opened = false;
  if (!opened) {
    openlog("VestaAgent", LOG_PID, LOG_DAEMON);
    opened = true;
  }
  int priority = type == TEventType::Error ? LOG_ERR
                 : type == TEventType::Warning ? LOG_WARNING
                                               : LOG_INFO;
  syslog(priority, "%s", text.c_str());
}

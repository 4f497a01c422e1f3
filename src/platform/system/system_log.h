#pragma once
// The system event log: syslog under the ident "VestaAgent".
#include <functional>
#include <string>

enum class TEventType { Information, Warning, Error };

// One entry: LOG_ERR for an error, LOG_WARNING, LOG_INFO otherwise.
void WriteSystemLog(TEventType type, const std::string& text);
// Tests take the entries instead of syslog; an empty catcher gives them
// back to syslog.
void CatchSystemLog(std::function<void(TEventType type, const std::string& text)> catcher);

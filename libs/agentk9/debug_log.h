#pragma once
// What the library tells syslog. The agent owns the process's syslog ident,
// so the library never calls openlog: its lines carry facility LOG_MAIL and
// begin with "agentk9: ". The debug level chooses how much is written.
#include <cstdint>
#include <string>

namespace agentk9 {

enum class LogLevel : uint32_t {
  Error = 0,   // refusals, unreadable mailboxes, broken work-directory files
  Notice = 1,  // start and stop, each message handed over, rename races
  Info = 2,    // each read: per mailbox the counts, new and gone messages
  Debug = 3,   // each message typed and numbered, registry writes, sendmail output
};

void SetLogLevel(uint32_t level);
bool LogEnabled(LogLevel level);
void Log(LogLevel level, const std::string& text);

}  // namespace agentk9

/*
 * Filters library messages by level and writes them to syslog. SetLogLevel stores a threshold that
 * LogEnabled compares each level against, and Log maps the level to a syslog priority under
 * facility LOG_MAIL.
 */
#include "debug_log.h"

#include <syslog.h>

#include <atomic>

namespace agentk9 {
namespace {

// Starts at 0, so only Error lines pass until SetLogLevel raises the level. Relaxed order is used
// because no other data depends on this value.
std::atomic<uint32_t> currentLevel{0};

int PriorityOf(LogLevel level) {
  switch (level) {
    case LogLevel::Error:
      return LOG_ERR;
    case LogLevel::Notice:
      return LOG_NOTICE;
    case LogLevel::Info:
      return LOG_INFO;
    case LogLevel::Debug:
      break;
  }
  return LOG_DEBUG;
}

}  // namespace

void SetLogLevel(uint32_t level) { currentLevel.store(level, std::memory_order_relaxed); }

bool LogEnabled(LogLevel level) {
  return static_cast<uint32_t>(level) <= currentLevel.load(std::memory_order_relaxed);
}

void Log(LogLevel level, const std::string& text) {
  if (!LogEnabled(level)) return;
  syslog(LOG_MAIL | PriorityOf(level), "agentk9: %s", text.c_str());
}

}  // namespace agentk9

/*
 * Builds the entry's first string, which names the source and, for an error, the error code, and
 * writes it in front of the message as one system log line.
 */
#include "service/event_log.h"

namespace {
constexpr const char* kEventSource = "VestaAgent";
}

std::string EventLogSource(TEventType type, int error) {
  if (type == TEventType::Error) return std::string(kEventSource) + " error: " + std::to_string(error);
  return kEventSource;
}

void ReportToEventLog(const std::string& message, TEventType type, int error) {
  WriteSystemLog(type, EventLogSource(type, error) + ": " + message);
}

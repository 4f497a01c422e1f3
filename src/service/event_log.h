#pragma once
// Entries in the system event log under the source "VestaAgent".
#include <cerrno>
#include <string>

#include "platform/system/system_log.h"

// Writes message as the entry's second string; the first names the agent,
// for an error with the error code (by default errno as it is at the call).
void ReportToEventLog(const std::string& message, TEventType type, int error = errno);
// The entry's first string.
std::string EventLogSource(TEventType type, int error);

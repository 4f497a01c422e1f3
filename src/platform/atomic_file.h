#pragma once
// Writes a whole file so that a reader sees the old one or the new one,
// never a part: a temporary file in the same folder, synced, renamed over.
#include <string>
#include <sys/types.h>

#include "platform/system_error.h"

bool WriteFileAtomically(const std::string& path, const std::string& content, mode_t mode,
                         TSystemError& error);

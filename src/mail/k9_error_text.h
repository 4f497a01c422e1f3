#pragma once
// The mail-gateway library's error numbers in words, for the event log.
#include <string>

// What the number means; empty for a number the library does not document.
std::string K9ErrorMeaning(int number);

// Why initialisation was refused, naming what was refused: "libagentk9
// error 1010, /etc/...: configuration file missing, unreadable or invalid...".
std::string K9InitErrorText(int number, const std::string& configPath, const std::string& workDirectory);

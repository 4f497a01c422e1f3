#pragma once
// A failure of the system as the user is told about it: an errno value and
// the system's own words for it.
#include <string>

struct TSystemError {
  int Code = 0;
  // What the system said; empty when it said nothing beyond the code.
  std::string Text;
};

// The system's text for an errno value.
std::string ErrnoText(int code);
// An error from errno as it is now, with its text.
TSystemError LastSystemError();
// The text to show: the system's words, or the code's text without them.
std::string SystemErrorText(const TSystemError& error);
// The caller lacks the right: EACCES or EPERM.
bool IsPermissionDenied(const TSystemError& error);

#pragma once
// Runs a program (found on PATH, no shell in between) and collects what it
// says, for the service manager's command-line tool.
#include <string>
#include <vector>

struct TCommandResult {
  // 0 when the program ran; otherwise the errno of starting it (ENOENT for
  // a program that is not there) or ETIMEDOUT when it was killed for time.
  int StartError = 0;
  // Its exit code; 128 + the signal when a signal ended it.
  int ExitCode = -1;
  std::string Out, Err;
};

// argv[0] is the program. limitMs bounds the run: a program still running
// then is killed.
TCommandResult RunCommand(const std::vector<std::string>& argv, int limitMs);

#pragma once
// Runs a program with a given standard input, without a shell, and waits
// for it within a time limit; a stop request ends the wait at once. The
// program runs in a process group of its own, so on a time-out or a stop
// everything it started is killed with it.
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace agentk9 {

struct ChildOutcome {
  enum class Kind { Exited, Signalled, NotStarted, TimedOut, Stopped, Lost };
  Kind How = Kind::NotStarted;
  int Code = 0;               // exit status, signal number or errno of the start
  bool InputWritten = false;  // all of the input went into its pipe
  std::string Output;         // the first 4 KiB of its standard output and error
};

ChildOutcome RunWithInput(const std::string& program, const std::vector<std::string>& arguments,
                          std::string_view input, int timeoutMilliseconds,
                          const std::atomic<bool>& stop);

}  // namespace agentk9

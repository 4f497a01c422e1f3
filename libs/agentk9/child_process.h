#pragma once
// Runs a program with a given standard input, without a shell, and waits
// for it within a time limit; a stop request ends the wait at once. The
// program runs in a process group of its own, so on a time-out or a stop
// everything it started is killed with it. Whether the program took all of
// its input is known for certain: the read end of its input pipe stays open
// here too, so what it left unread is still in the pipe when it has ended.
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace agentk9 {

struct ChildOutcome {
  enum class Kind { Exited, Signalled, NotStarted, TimedOut, Stopped, Lost };
  Kind How = Kind::NotStarted;
  int Code = 0;               // exit status, signal number or errno of the start
  bool InputTaken = false;    // it read all of its input before it ended
  std::string Output;         // the first 4 KiB of its standard output and error
};

ChildOutcome RunWithInput(const std::string& program, const std::vector<std::string>& arguments,
                          std::string_view input, int timeoutMilliseconds,
                          const std::atomic<bool>& stop);

}  // namespace agentk9

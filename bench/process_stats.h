#pragma once
// The programs the benchmark starts, and what /proc says about them.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// A program started with its standard output and error in files (appended,
// so a restarted program continues the same file). Ended with SIGTERM, and
// SIGKILL when it does not go within the grace time.
class ChildProgram {
 public:
  ChildProgram(const std::vector<std::string>& argv, const std::string& workDir,
               const std::string& stdoutPath, const std::string& stderrPath);
  ~ChildProgram() { Stop(); }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  pid_t Pid() const { return pid_; }
  bool Running();
  void Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

struct ProcessSample {
  double CpuSeconds = 0;  // user + system, all threads
  int64_t RssKiB = 0;     // VmRSS
  int64_t PeakKiB = 0;    // VmHWM
  // How long the main thread was ready to run but had no core (the
  // machine's other work), from /proc/PID/schedstat.
  double WaitSeconds = 0;
};
ProcessSample SampleProcess(pid_t pid);
// Lowers VmHWM to the present VmRSS, so that the next peak belongs to what
// follows. False when the kernel refused.
bool ResetPeakMemory(pid_t pid);

// Busy, stolen and total CPU time of the whole machine, in clock ticks.
// Steal is time the hypervisor gave this machine's cores to other guests.
struct MachineSample {
  uint64_t Busy = 0;
  uint64_t Steal = 0;
  uint64_t Total = 0;
};
MachineSample SampleMachine();
// Busy share of all cores between two samples, in per cent of one core.
double BusyCores(const MachineSample& from, const MachineSample& to, int cores);
// Stolen share of all cores' time between two samples, in per cent.
double StealPct(const MachineSample& from, const MachineSample& to);

std::string LoadAverage();

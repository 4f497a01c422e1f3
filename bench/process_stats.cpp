#include "process_stats.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The number after "Key:" in a /proc status file, in kB; 0 when absent.
int64_t StatusKiB(const std::string& status, const std::string& key) {
  size_t at = status.find(key + ":");
  if (at == std::string::npos) return 0;
  return std::stoll(status.substr(at + key.size() + 1));
}

}  // namespace

ChildProgram::ChildProgram(const std::vector<std::string>& argv, const std::string& workDir,
                           const std::string& stdoutPath, const std::string& stderrPath) {
  pid_ = fork();
  if (pid_ != 0) return;
  if (chdir(workDir.c_str()) != 0) _exit(126);
  int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  int in = open("/dev/null", O_RDONLY);
  if (out < 0 || err < 0 || in < 0) _exit(126);
  dup2(out, 1);
  dup2(err, 2);
  dup2(in, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

bool ChildProgram::Running() {
  if (pid_ <= 0 || ended_) return false;
  if (waitpid(pid_, nullptr, WNOHANG) == pid_) ended_ = true;
  return !ended_;
}

void ChildProgram::Stop(std::chrono::milliseconds grace) {
  if (!Running()) return;
  kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!Running()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  ended_ = true;
}

ProcessSample SampleProcess(pid_t pid) {
  ProcessSample sample;
  const std::string base = "/proc/" + std::to_string(pid);
  // utime and stime are fields 14 and 15; the name in field 2 may hold
  // blanks, so counting starts after its closing parenthesis (field 3).
  std::string stat = ReadFile(base + "/stat");
  size_t close = stat.rfind(')');
  if (close != std::string::npos) {
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    uint64_t utime = 0, stime = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
      if (n == 14) utime = std::stoull(field);
      if (n == 15) stime = std::stoull(field);
    }
    sample.CpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  // Time on a core, time waiting for one (nanoseconds), time slices.
  std::istringstream schedstat(ReadFile(base + "/schedstat"));
  uint64_t running = 0, waiting = 0;
  if (schedstat >> running >> waiting) sample.WaitSeconds = static_cast<double>(waiting) / 1e9;
  std::string status = ReadFile(base + "/status");
  sample.RssKiB = StatusKiB(status, "VmRSS");
  sample.PeakKiB = StatusKiB(status, "VmHWM");
  return sample;
}

bool ResetPeakMemory(pid_t pid) {
  std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

MachineSample SampleMachine() {
  std::istringstream line(ReadFile("/proc/stat"));
  std::string cpu;
  uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
  line >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
  MachineSample sample;
  sample.Busy = user + nice + system + irq + softirq + steal;
  sample.Steal = steal;
  sample.Total = sample.Busy + idle + iowait;
  return sample;
}

double StealPct(const MachineSample& from, const MachineSample& to) {
  if (to.Total <= from.Total) return 0;
  return 100.0 * static_cast<double>(to.Steal - from.Steal) / static_cast<double>(to.Total - from.Total);
}

double BusyCores(const MachineSample& from, const MachineSample& to, int cores) {
  if (to.Total <= from.Total) return 0;
  return 100.0 * cores * static_cast<double>(to.Busy - from.Busy) /
         static_cast<double>(to.Total - from.Total);
}

std::string LoadAverage() {
  std::istringstream in(ReadFile("/proc/loadavg"));
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

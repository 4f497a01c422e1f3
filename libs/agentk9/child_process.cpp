#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "file_io.h"

extern char** environ;

namespace agentk9 {
namespace {

constexpr size_t kKeptOutput = 4096;
constexpr int kPollMilliseconds = 20;
constexpr int kTermGraceMilliseconds = 1000;

int64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

struct Pipe {
  UniqueFd Read, Write;
  bool Open() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    Read.Reset(fds[0]);
    Write.Reset(fds[1]);
    return true;
  }
};

// Between fork and exec only async-signal-safe calls: the agent has threads.
[[noreturn]] void ExecChild(const char* program, char* const argv[], int input, int output,
                            int startError, int openMax) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &defaults, nullptr);
  setpgid(0, 0);
  if (dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0 || dup2(startError, 3) < 0)
    _exit(127);
  fcntl(3, F_SETFD, FD_CLOEXEC);
  // Nothing of the agent's (its serial line, its sockets) passes to sendmail.
  if (close_range(4, UINT_MAX, 0) != 0)
    for (int fd = 4; fd < openMax; ++fd) close(fd);
  execve(program, argv, environ);
  const int error = errno;
  ssize_t ignored = write(3, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// Keeps SIGPIPE away from the agent while the child's input is written,
// without touching the process's signal dispositions: the agent's own. The
// open read end already keeps the pipe from breaking; this guards the
// thread should it break all the same (EPIPE then, not a signal).
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigpending(&pendingBefore_);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous_);
  }
  ~SigpipeBlock() {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) && !sigismember(&pendingBefore_, SIGPIPE)) {
      sigset_t pipeOnly;
      sigemptyset(&pipeOnly);
      sigaddset(&pipeOnly, SIGPIPE);
      const timespec zero{};
      sigtimedwait(&pipeOnly, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }

 private:
  sigset_t previous_{}, pendingBefore_{};
};

class ChildWatch {
 public:
  ChildWatch(pid_t pid, UniqueFd input, UniqueFd inputReadEnd, UniqueFd output,
             std::string_view data, int64_t deadline, const std::atomic<bool>& stop)
      : pid_(pid),
        input_(std::move(input)),
        inputReadEnd_(std::move(inputReadEnd)),
        output_(std::move(output)),
        data_(data),
        deadline_(deadline),
        stop_(stop) {}

  ChildOutcome Wait();

 private:
  void PumpOnce();
  // Keeps what the child wrote; false once nothing more can come now.
  bool ReadOutput();
  bool Reaped(int options);
  // Nothing left to write and nothing left in the pipe.
  bool InputTaken() const;
  ChildOutcome Kill(ChildOutcome::Kind why);

  pid_t pid_;
  UniqueFd input_, inputReadEnd_, output_;
  std::string_view data_;
  int64_t deadline_;
  const std::atomic<bool>& stop_;
  int status_ = 0;
  bool reaped_ = false;
  bool lost_ = false;
  ChildOutcome outcome_;
};

void ChildWatch::PumpOnce() {
  pollfd fds[2];
  nfds_t count = 0;
  if (input_.Valid()) fds[count++] = {input_.Get(), POLLOUT, 0};
  if (output_.Valid()) fds[count++] = {output_.Get(), POLLIN, 0};
  if (count == 0) {
    poll(nullptr, 0, kPollMilliseconds);
    return;
  }
  if (poll(fds, count, kPollMilliseconds) <= 0) return;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == input_.Get()) {
      const ssize_t put = write(input_.Get(), data_.data(), data_.size());
      if (put > 0) data_.remove_prefix(static_cast<size_t>(put));
      if ((put < 0 && errno != EAGAIN && errno != EINTR) || data_.empty()) input_.Reset();
    } else {
      ReadOutput();
    }
  }
}

bool ChildWatch::ReadOutput() {
  char buffer[4096];
  const ssize_t got = read(output_.Get(), buffer, sizeof buffer);
  if (got > 0) {
    const size_t room = kKeptOutput - std::min(kKeptOutput, outcome_.Output.size());
    outcome_.Output.append(buffer, std::min(static_cast<size_t>(got), room));
    return true;
  }
  if (got == 0 || (errno != EAGAIN && errno != EINTR)) output_.Reset();
  return false;
}

bool ChildWatch::Reaped(int options) {
  pid_t done;
  do done = waitpid(pid_, &status_, options);
  while (done < 0 && errno == EINTR);
  reaped_ = done == pid_;
  lost_ = done < 0;  // someone else reaped it: its result is unknown
  return reaped_ || lost_;
}

bool ChildWatch::InputTaken() const {
  int unread = 0;
  if (ioctl(inputReadEnd_.Get(), FIONREAD, &unread) != 0) return false;
  return data_.empty() && unread == 0;
}

ChildOutcome ChildWatch::Kill(ChildOutcome::Kind why) {
  kill(-pid_, SIGTERM);
  const int64_t grace = MonotonicMilliseconds() + kTermGraceMilliseconds;
  while (!Reaped(WNOHANG) && MonotonicMilliseconds() < grace) poll(nullptr, 0, 10);
  kill(-pid_, SIGKILL);
  if (!reaped_ && !lost_) Reaped(0);
  outcome_.How = why;
  return outcome_;
}

ChildOutcome ChildWatch::Wait() {
  for (;;) {
    if (stop_.load(std::memory_order_relaxed)) return Kill(ChildOutcome::Kind::Stopped);
    if (MonotonicMilliseconds() >= deadline_) return Kill(ChildOutcome::Kind::TimedOut);
    PumpOnce();
    if (Reaped(WNOHANG)) break;
  }
  while (output_.Valid() && ReadOutput()) {  // what it wrote before it ended
  }
  outcome_.InputTaken = InputTaken();
  if (lost_) {
    outcome_.How = ChildOutcome::Kind::Lost;
  } else if (WIFEXITED(status_)) {
    outcome_.How = ChildOutcome::Kind::Exited;
    outcome_.Code = WEXITSTATUS(status_);
  } else {
    outcome_.How = ChildOutcome::Kind::Signalled;
    outcome_.Code = WTERMSIG(status_);
  }
  return outcome_;
}

}  // namespace

ChildOutcome RunWithInput(const std::string& program, const std::vector<std::string>& arguments,
                          std::string_view input, int timeoutMilliseconds,
                          const std::atomic<bool>& stop) {
  ChildOutcome failed;
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  Pipe in, out, startError;
  if (!in.Open() || !out.Open() || !startError.Open()) {
    failed.Code = errno;
    return failed;
  }
  const long openMax = std::min(sysconf(_SC_OPEN_MAX), 65536L);
  SigpipeBlock sigpipeBlock;
  const pid_t pid = fork();
  if (pid < 0) {
    failed.Code = errno;
    return failed;
  }
  if (pid == 0)
    ExecChild(program.c_str(), argv.data(), in.Read.Get(), out.Write.Get(), startError.Write.Get(),
              static_cast<int>(openMax));
  setpgid(pid, pid);  // also here, so that a kill of the group cannot come first
  // in.Read stays open: it tells what the child left unread, and a child
  // that ends early fills the pipe instead of raising SIGPIPE here.
  out.Write.Reset();
  startError.Write.Reset();
  int execError = 0;
  ssize_t got;
  do got = read(startError.Read.Get(), &execError, sizeof execError);
  while (got < 0 && errno == EINTR);
  if (got > 0) {  // exec failed: the child has ended with 127
    waitpid(pid, nullptr, 0);
    failed.Code = execError;
    return failed;
  }
  fcntl(in.Write.Get(), F_SETFL, O_NONBLOCK);
  fcntl(out.Read.Get(), F_SETFL, O_NONBLOCK);
  ChildWatch watch(pid, std::move(in.Write), std::move(in.Read), std::move(out.Read), input,
                   MonotonicMilliseconds() + timeoutMilliseconds, stop);
  return watch.Wait();
}

}  // namespace agentk9

/*
 * Starts a program with fork and execvp, with standard input on /dev/null and output and error on
 * two pipes, and collects both into a TCommandResult. A third close-on-exec pipe tells the parent
 * whether exec failed: it closes empty on success or carries exec's errno. The parent closes its
 * write ends, reads that status and drains output until both pipes close or limitMs passes. It
 * kills the child on timeout and always reaps it.
 */
#include "platform/system/run_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

struct Pipe {
  // Each pipe is close-on-exec, so only the descriptors copied to 0, 1 and 2 reach the program.
  int Read = -1, Write = -1;
  bool Open() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    Read = fds[0];
    Write = fds[1];
    return true;
  }
  void CloseRead() {
    if (Read >= 0) close(Read);
    Read = -1;
  }
  void CloseWrite() {
    if (Write >= 0) close(Write);
    Write = -1;
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
};

// In the child: only async-signal-safe calls until exec.
[[noreturn]] void ExecChild(char* const* args, Pipe& out, Pipe& err, Pipe& status) {
  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // dup2 copies do not keep close-on-exec, so 0, 1 and 2 survive exec while every pipe end is
  // closed by it.
  if (in < 0 || dup2(in, 0) < 0 || dup2(out.Write, 1) < 0 || dup2(err.Write, 2) < 0) _exit(127);
  execvp(args[0], args);
  int error = errno;
  // Reached only when execvp failed; the parent reads this errno and the child exits with 127.
  [[maybe_unused]] auto n = write(status.Write, &error, sizeof error);
  _exit(127);
}

// Reads both pipes until both are closed or the deadline passes; false on time-out.
bool Drain(Pipe& out, Pipe& err, TCommandResult& result,
           std::chrono::steady_clock::time_point deadline) {
  while (out.Read >= 0 || err.Read >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // A pipe already closed has fd -1, which poll skips.
    pollfd fds[2] = {{out.Read, POLLIN, 0}, {err.Read, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    Pipe* pipes[2] = {&out, &err};
    std::string* texts[2] = {&result.Out, &result.Err};
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) texts[i]->append(buffer, static_cast<size_t>(n));
      else if (n == 0 || errno != EINTR) pipes[i]->CloseRead();
    }
  }
  return true;
}

}  // namespace

TCommandResult RunCommand(const std::vector<std::string>& argv, int limitMs) {
  TCommandResult result;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Pipe out, err, status;
  if (argv.empty() || !out.Open() || !err.Open() || !status.Open()) {
    result.StartError = argv.empty() ? EINVAL : errno;
    return result;
  }
  pid_t pid = fork();
  if (pid < 0) {
    result.StartError = errno;
    return result;
  }
  if (pid == 0) ExecChild(args.data(), out, err, status);
  // The parent's write ends must be closed, or the reads would never see end of file once the
  // child is done.
  out.CloseWrite();
  err.CloseWrite();
  status.CloseWrite();
  // The status pipe closes on a successful exec, or brings exec's errno.
  int execError = 0;
  ssize_t n;
  do n = read(status.Read, &execError, sizeof execError);
  while (n < 0 && errno == EINTR);
  // The time limit starts only after the status read, so the time until exec is not counted.
  bool inTime = Drain(out, err, result, std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs));
  if (!inTime) kill(pid, SIGKILL);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // A full errno read from the status pipe takes precedence over a timeout.
  if (n == sizeof execError) result.StartError = execError;
  else if (!inTime) result.StartError = ETIMEDOUT;
  // Example: exit(3) gives 3, and a kill by SIGKILL (9) gives 137.
  result.ExitCode = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

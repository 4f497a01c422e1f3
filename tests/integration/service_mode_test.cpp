// The real agent as systemd runs it, and its command line.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "agent_harness.h"

namespace {

// The socket systemd would listen on for the service's notifications:
// a path, or an abstract name given with '@'.
class NotifySocket {
 public:
  // Binds a datagram Unix socket. A leading '@' marks an abstract name: the first byte of sun_path
  // becomes NUL, and the length counts no terminator. A path name gets one more byte for its NUL.
  // So "@vesta-notify-42" (16 characters) binds with offsetof plus 16, and a 20-character path
  // binds with offsetof plus 21. The caller must check Bound() before waiting.
  explicit NotifySocket(std::string address) : address_(std::move(address)) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const bool abstract = address_[0] == '@';
    std::memcpy(a.sun_path, address_.data(), address_.size());
    if (abstract) a.sun_path[0] = '\0';
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address_.size() + (abstract ? 0 : 1));
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), length) == 0;
  }
  ~NotifySocket() { close(fd_); }
  bool Bound() const { return bound_; }
  // Collects notifications until one holds needle; false when time ran out.
  bool WaitFor(const std::string& needle, std::chrono::milliseconds limit = 10s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) != 1) continue;
      char buffer[4096];
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) continue;
      Received.emplace_back(buffer, static_cast<size_t>(n));
      if (Received.back().find(needle) != std::string::npos) return true;
    }
    return false;
  }
  // Every notification in the order it arrived, across all WaitFor calls; only the caller clears
  // it.
  std::vector<std::string> Received;

 private:
  std::string address_;
  int fd_ = -1;
  bool bound_ = false;
};

// Runs the agent once with these arguments and environment changes (an
// empty value unsets); its exit code within 10 s, or -1.
int RunAgentOnce(const fs::path& dir, std::vector<std::string> args,
                 std::vector<std::pair<std::string, std::string>> env = {}) {
  // The program path becomes argv[0]. Standard output goes to run.out in dir, and the tests below
  // read standard error from run.out.err.
  args.insert(args.begin(), (dir / "vesta-agent").string());
  ChildOptions options;
  // Runs in the child before the agent starts. A pair with an empty value is unset, so this helper
  // can never set a variable to the empty string.
  options.InChild = [env] {
    for (const auto& [name, value] : env) value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
    return true;
  };
  ChildProcess child(args, (dir / "run.out").string(), dir.string(), options);
  return child.WaitExit(10s);
}

}  // namespace

// Runs once with a path socket and once with an abstract one. Received keeps growing across both
// WaitFor calls, so indices 0 to 2 are the start-up messages and index 3 is the first one after
// READY.
TEST_F(AgentIntegration, AsAServiceItReportsReadyServesAndStopsCleanlyOnSigterm) {
  std::string line = StartExchange();
  ASSERT_FALSE(line.empty());
  WriteSettings(line + ":19200,N,8,1");
  // The process id keeps the abstract name apart from that of another test process running at the
  // same time.
  for (std::string address : {Path("notify.sock"), "@vesta-notify-" + std::to_string(getpid())}) {
    SCOPED_TRACE(address);
    NotifySocket notify(address);
    ASSERT_TRUE(notify.Bound());
    ChildOptions options;
    options.InChild = [address] { return setenv("NOTIFY_SOCKET", address.c_str(), 1) == 0; };
    // Removed first so that AgentLogs and the count at the end see only this round's output, not
    // that of the round before.
    fs::remove(Path("agent.out"));
    // Started by hand rather than through StartAgent, so that NOTIFY_SOCKET can be put into the
    // child's environment.
    agent_ = std::make_unique<ChildProcess>(std::vector<std::string>{Path("vesta-agent"), "/service"},
                                            Path("agent.out"), dir_.string(), options);
    ASSERT_TRUE(notify.WaitFor("READY=1")) << AgentOutput();
    EXPECT_EQ(notify.Received, (std::vector<std::string>{
                                   "STATUS=Start pending\nEXTEND_TIMEOUT_USEC=3000000\n",
                                   "STATUS=Start pending\nEXTEND_TIMEOUT_USEC=3000000\n",
                                   "READY=1\nSTATUS=Running\nEXTEND_TIMEOUT_USEC=3000000\n"}));
    // The journal takes standard output: the event log is there.
    ASSERT_TRUE(AgentLogs("<COM Mailbox list received")) << AgentOutput();
    EXPECT_TRUE(ConnectsOnLoopback(tcpPort_));

    // SIGTERM must produce STOPPING first, then a final status, then exit code 0, with the final
    // mailbox counts written exactly once.
    agent_->Signal(SIGTERM);
    EXPECT_TRUE(notify.WaitFor("STATUS=Stopped"));
    EXPECT_EQ(agent_->WaitExit(10s), 0);
    ASSERT_GE(notify.Received.size(), 5u);
    EXPECT_EQ(notify.Received[3], "STOPPING=1\nSTATUS=Stop pending\n");
    EXPECT_EQ(CountOf(AgentOutput(), ">COM Final mailbox counts"), 1) << "shut down in order";
    // Ends this agent before the next address starts a fresh one on the same port.
    agent_.reset();
  }
}

TEST_F(AgentIntegration, AsAServiceWithoutANotificationSocketItStillRuns) {
  WriteSettings("/nonexistent/tty:19200,N,8,1");
  ChildOptions options;
  // With no notification socket, /service must still start its TCP server and exit 0 on SIGTERM.
  options.InChild = [] { return unsetenv("NOTIFY_SOCKET") == 0; };
  agent_ = std::make_unique<ChildProcess>(std::vector<std::string>{Path("vesta-agent"), "/service"},
                                          Path("agent.out"), dir_.string(), options);
  ASSERT_TRUE(AgentLogs("Start Vesta Agent")) << AgentOutput();
  ASSERT_TRUE(AgentLogs("-OK- TCP/IP server open")) << AgentOutput();
  agent_->Signal(SIGTERM);
  EXPECT_EQ(agent_->WaitExit(10s), 0);
}

// Each case checks only the start of standard output and standard error, plus that each stream is
// empty exactly when nothing is expected on it. "/Service" failing while "/service" is accepted
// makes switch matching case-sensitive.
TEST_F(AgentIntegration, HelpVersionAndAnUnknownSwitchExitWithTheirCodes) {
  struct Case {
    std::vector<std::string> Args;
    int ExitCode;
    std::string Out, Err;  // the start of each
  } cases[] = {
      {{"--help"}, 0, "Usage: vesta-agent", ""},
      {{"-h"}, 0, "Usage: vesta-agent", ""},
      {{"--version"}, 0, "Vesta Agent ", ""},
      {{"--bogus"}, 2, "", "vesta-agent: unknown switch \"--bogus\"\nUsage: vesta-agent"},
      {{"/Service"}, 2, "", "vesta-agent: unknown switch \"/Service\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args.front());
    EXPECT_EQ(RunAgentOnce(dir_, c.Args), c.ExitCode);
    std::string out = ReadWholeFile(Path("run.out")), err = ReadWholeFile(Path("run.out.err"));
    EXPECT_EQ(out.substr(0, c.Out.size()), c.Out);
    // substr on shorter text just returns the whole text, so an empty expectation matches any
    // output on the line above; this line catches output that should not be there.
    EXPECT_EQ(out.empty(), c.Out.empty()) << out;
    EXPECT_EQ(err.substr(0, c.Err.size()), c.Err);
    EXPECT_EQ(err.empty(), c.Err.empty()) << err;
  }
  // The about box's rendering, then the version the build declares, as the package carries it.
  RunAgentOnce(dir_, {"--version"});
  // Must be a single line such as "Vesta Agent 1.23 B (package 1.2.3)", and the package part must
  // equal the build's VESTA_PROJECT_VERSION, joined in as a string literal.
  const std::string version = ReadWholeFile(Path("run.out"));
  EXPECT_TRUE(std::regex_match(version, std::regex(R"(Vesta Agent \d+\.\d\d( [A-Z])? \(package [0-9.]+\)\n)")))
      << version;
  EXPECT_NE(version.find(" (package " VESTA_PROJECT_VERSION ")\n"), std::string::npos) << version;
}

TEST_F(AgentIntegration, ADisplayNobodyAnswersRunsTheAgentAsConsole) {
  // A display number with no server behind it.
  int display = 99;
  // Starts at 99 and skips every number that has an X socket or lock file, so no local server
  // answers the chosen display.
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(display)) ||
         fs::exists("/tmp/.X" + std::to_string(display) + "-lock"))
    ++display;
  WriteSettings("/nonexistent/tty:19200,N,8,1");
  ChildOptions options;
  options.InChild = [display] {
    // WAYLAND_DISPLAY is removed so that only the unanswered DISPLAY is tried, which makes the
    // agent fall back to console mode and say so once on standard error.
    unsetenv("WAYLAND_DISPLAY");
    return setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1) == 0;
  };
  agent_ = std::make_unique<ChildProcess>(std::vector<std::string>{Path("vesta-agent")}, Path("agent.out"),
                                          dir_.string(), options);
  ASSERT_TRUE(AgentLogs("-OK- TCP/IP server open")) << ReadWholeFile(Path("agent.out.err"));
  EXPECT_TRUE(agent_->Running());
  EXPECT_EQ(ReadWholeFile(Path("agent.out.err")), "vesta-agent: no display answers; running as /console\n");
  agent_->Signal(SIGTERM);
  EXPECT_EQ(agent_->WaitExit(10s), 0);
}

namespace {
// The process's state letter from /proc ('T' when stopped), or '?'.
char ProcessState(pid_t pid) {
  const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name in field two sits in parentheses and may itself hold ") ", so the last one is
  // searched for. The state letter comes two characters later, and '?' is returned when none is
  // found.
  const size_t close = stat.rfind(") ");
  return close == std::string::npos ? '?' : stat[close + 2];
}
}  // namespace

// WATCHDOG_USEC of 200000 is 200 ms, so the agent pings every 100 ms, about ten times a second.
TEST_F(AgentIntegration, AsAServiceItPingsTheWatchdogFromItsMainLoopAndNotWhileThatStands) {
  std::string line = StartExchange();
  ASSERT_FALSE(line.empty());
  WriteSettings(line + ":19200,N,8,1");
  const std::string address = Path("notify.sock");
  NotifySocket notify(address);
  ASSERT_TRUE(notify.Bound());
  ChildOptions options;
  // Pings every 100 ms.
  options.InChild = [address] {
    // Removed so that no WATCHDOG_PID the test process inherited reaches the agent.
    unsetenv("WATCHDOG_PID");
    return setenv("NOTIFY_SOCKET", address.c_str(), 1) == 0 && setenv("WATCHDOG_USEC", "200000", 1) == 0;
  };
  agent_ = std::make_unique<ChildProcess>(std::vector<std::string>{Path("vesta-agent"), "/service"},
                                          Path("agent.out"), dir_.string(), options);
  ASSERT_TRUE(notify.WaitFor("READY=1")) << AgentOutput();
  // Clears Received, then waits for a needle that never arrives, so it collects for the whole
  // span. It counts only exact "WATCHDOG=1\n" datagrams.
  auto pingsWithin = [&](std::chrono::milliseconds span) {
    notify.Received.clear();
    notify.WaitFor("never sent", span);
    return static_cast<int>(std::count(notify.Received.begin(), notify.Received.end(), "WATCHDOG=1\n"));
  };
  const int running = pingsWithin(1s);
  EXPECT_GE(running, 5) << "about ten in a second";

  agent_->Signal(SIGSTOP);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // SIGSTOP takes effect asynchronously, so this waits up to 5 s for the 'T' state before
  // measuring.
  while (ProcessState(agent_->Pid()) != 'T' && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(ProcessState(agent_->Pid()), 'T');
  // Drains pings the agent queued in the socket before it stopped, so they are not counted below.
  pingsWithin(100ms);  // what it sent before it stood
  const int stopped = pingsWithin(1s);
  EXPECT_EQ(stopped, 0) << "a main loop that stands sends nothing";

  agent_->Signal(SIGCONT);
  EXPECT_TRUE(notify.WaitFor("WATCHDOG=1", 2s)) << "and pings again once it runs";
  std::printf("watchdog: %d pings in 1 s running, %d in 1 s stopped\n", running, stopped);
  agent_->Signal(SIGTERM);
  EXPECT_EQ(agent_->WaitExit(10s), 0);
}

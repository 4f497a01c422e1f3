// The real agent when its serial line fails, is missing, is taken or is
// named wrongly, when its billing file cannot take a record, and when it is
// told to stop by a signal or loses its standard output.
#include <sched.h>
#include <sys/mount.h>

#include <regex>

#include "agent_harness.h"

namespace {

// Exact log lines that the tests wait for and count.
const char kFailed[] = "!Err Communication with the exchange failed";
const char kRestored[] = "-OK- Communication with the exchange restored";
const char kPolled[] = "<COM Mailbox list received";

// Points link at target in one step, as udev re-points /dev/serial/by-id links.
void PointLink(const std::string& link, const std::string& target) {
  const std::string fresh = link + ".new";
  fs::remove(fresh);
  fs::create_symlink(target, fresh);
  fs::rename(fresh, link);
}

bool WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  // The flush result is how callers, including the /proc writes below, learn that a write failed.
  return static_cast<bool>(out.flush());
}

}  // namespace

class LineFaultsIntegration : public AgentIntegration {
 protected:
  std::string Summary() { return AskExchange("summary"); }
  // Waits until the exchange's summary shows needle; false when time ran out.
  bool ExchangeShows(const std::string& needle, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Summary().find(needle) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  // Starts an exchange and the agent on its line; true once the agent polls.
  bool StartPolledLine() {
    const std::string pty = StartExchange();
    if (pty.empty()) return false;
    WriteSettings(pty + ":19200,N,8,1");
    StartAgent();
    return AgentLogs(kPolled);
  }
  long FramesReceived() { return SummaryNumber(Summary(), "frames received"); }
  // Waits until the exchange has received at least count frames.
  bool ExchangeReceives(long count, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (FramesReceived() >= count) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  std::string AgentErrors() const { return ReadWholeFile(Path("agent.out.err")); }
  void KillExchange() {
    // SIGKILL ends the exchange at once. WaitExit gives -1 only if it is still there after 5 s;
    // otherwise Reap records 128 + 9.
    exchange_->Signal(SIGKILL);
    EXPECT_NE(exchange_->WaitExit(5s), -1);
  }
  // Starts an exchange that holds no billing record of its own.
  std::string StartExchangeWithoutBilling() {
    // An empty [Billing] section, so only the records that QueueBillingRecords hands in exist.
    WriteFile(Path("no-billing.scenario"), "[Billing]\n");
    return StartExchange({"--scenario", Path("no-billing.scenario")});
  }
  std::vector<std::string> QueueBillingRecords(int count, size_t length) {
    std::vector<std::string> records;
    for (int i = 0; i < count; ++i) {
      // Each record is a fixed prefix with the number 100 + i, padded to exactly length characters
      // with a letter cycling a to z. For i = 0 and length 60, the 19-character prefix is followed
      // by 41 'a'. length must be at least the prefix's size.
      std::string text = "2026-12-11;" + std::to_string(100 + i) + ";OUT;";
      text += std::string(length - text.size(), static_cast<char>('a' + i % 26));
      ExchangeCommand("bill " + text);
      records.push_back(text);
    }
    return records;
  }
  static std::string AsBillingFile(const std::vector<std::string>& records) {
    std::string file;
    // Each record followed by CRLF: the exact file expected from a complete download.
    for (const auto& r : records) file += r + "\r\n";
    return file;
  }
};

TEST_F(LineFaultsIntegration, AKilledExchangeFailsTheLineOnceAndANewOneOnTheSameLinkIsPolledAgain) {
  const std::string link = Path("exchange-line");
  std::string pty = StartExchange();
  ASSERT_FALSE(pty.empty());
  // The agent is configured with the link, not the pty, so a new exchange can take the same name
  // later.
  PointLink(link, pty);
  WriteSettings(link + ":19200,N,8,1");
  StartAgent();
  ASSERT_TRUE(AgentLogs(kPolled)) << AgentOutput();

  KillExchange();
  ASSERT_TRUE(AgentLogs(kFailed, 5s)) << AgentOutput();
  pty = StartExchange();
  ASSERT_FALSE(pty.empty());
  PointLink(link, pty);
  // Count 2: a second "port open" line shows the agent reopened the line through the re-pointed
  // link.
  ASSERT_TRUE(AgentLogs("-OK- Serial port open: " + link + ":19200,N,8,1", 15s, 2)) << AgentOutput();
  ASSERT_TRUE(AgentLogs(kPolled, 10s, 2)) << AgentOutput();

  const std::string output = AgentOutput();
  EXPECT_EQ(CountOf(output, kFailed), 1);
  // Two !Err lines: the line failure and the missing mail gateway.
  EXPECT_EQ(CountOf(output, "!Err"), 2) << "the failure and the missing mail gateway\n" << output;
  EXPECT_EQ(CountOf(output, kRestored), 1);
  // Polling goes on as before: the billing requests keep coming.
  const long frames = FramesReceived();
  ASSERT_GT(frames, 0);
  EXPECT_TRUE(ExchangeReceives(frames + 1, 10s)) << Summary();
  EXPECT_EQ(CountOf(AgentOutput(), kFailed), 1);
  StopAgent();
}

TEST_F(LineFaultsIntegration, APortThatAppearsAfterStartIsOpened) {
  const std::string link = Path("exchange-line");
  WriteSettings(link + ":19200,N,8,1");
  StartAgent();
  ASSERT_TRUE(AgentLogs("!Err Serial port could not be opened: " + link + ":19200,N,8,1 (" + link +
                        ": No such file or directory)"))
      << AgentOutput();
  const std::string pty = StartExchange();
  ASSERT_FALSE(pty.empty());
  PointLink(link, pty);
  ASSERT_TRUE(AgentLogs("-OK- Serial port open: " + link, 15s)) << AgentOutput();
  ASSERT_TRUE(AgentLogs(kPolled)) << AgentOutput();
  // The line was never up, so no restore may be reported.
  EXPECT_EQ(CountOf(AgentOutput(), kRestored), 0) << "no failure was reported";
  EXPECT_EQ(CountOf(AgentErrors(), "trap"), 0) << AgentErrors();
  StopAgent();
}

TEST_F(LineFaultsIntegration, ASecondAgentOnTheSameLineIsRefused) {
  const std::string pty = StartExchange();
  ASSERT_FALSE(pty.empty());
  WriteSettings(pty + ":19200,N,8,1");
  StartAgent();
  ASSERT_TRUE(AgentLogs(kPolled)) << AgentOutput();

  const fs::path second = dir_ / "second";
  fs::create_directories(second);
  // The second agent gets its own directory, program, language file and TCP port, so the serial
  // line is the only thing it shares with the first.
  fs::copy_file(dir_ / "vesta-agent", second / "vesta-agent");
  fs::copy_file(dir_ / "VAgent.Eng", second / "VAgent.Eng");
  WriteFile((second / "vesta-agent.INI").string(),
            "[Set]\r\nPort=" + pty + ":19200,N,8,1\r\nIPPort=" + std::to_string(FreeTcpPort()) + "\r\n");
  const std::string secondOut = (second / "agent.out").string();
  ChildProcess secondAgent({(second / "vesta-agent").string(), "/console"}, secondOut, second.string());
  EXPECT_TRUE(WaitForText(secondOut,
                          "!Err Serial port could not be opened: " + pty + ":19200,N,8,1 (" + pty +
                              ": Device or resource busy; the line is in use by another program)",
                          10s))
      << ReadWholeFile(secondOut);
  // Waits a little longer to show that the second agent does not open the line later either.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(CountOf(ReadWholeFile(secondOut), "-OK- Serial port open"), 0);
  EXPECT_EQ(CountOf(AgentOutput(), kFailed), 0) << "the first agent keeps its line";
  secondAgent.Signal(SIGTERM);
  EXPECT_EQ(secondAgent.WaitExit(5s), 0);
  StopAgent();
}

TEST_F(LineFaultsIntegration, APortStringWithoutAModePartOpensNothing) {
  const std::string pty = StartExchange();
  ASSERT_FALSE(pty.empty());
  WriteSettings(pty);
  StartAgent();
  ASSERT_TRUE(AgentLogs("!Err Serial port could not be opened: " + pty +
                        " ([Set] Port: no \":\" between the device and the line settings; no port is opened)"))
      << AgentOutput();
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(agent_->Running());
  EXPECT_EQ(FramesReceived(), 0);
  // No serial device of any name is open in the agent.
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(agent_->Pid()) + "/fd")) {
    std::error_code ignored;
    const std::string target = fs::read_symlink(fd.path(), ignored).string();
    EXPECT_TRUE(target.rfind("/dev/tty", 0) != 0 && target.rfind("/dev/pts", 0) != 0) << target;
  }
  StopAgent();
}

TEST_F(LineFaultsIntegration, SigtermWithADeadLineEndsTheAgentCleanly) {
  ASSERT_TRUE(StartPolledLine()) << AgentOutput();
  KillExchange();
  ASSERT_TRUE(AgentLogs(kFailed, 5s)) << AgentOutput();
  StopAgent();
}

TEST_F(LineFaultsIntegration, SighupRunsTheOrdinaryShutdown) {
  ASSERT_TRUE(StartPolledLine()) << AgentOutput();
  agent_->Signal(SIGHUP);
  EXPECT_EQ(agent_->WaitExit(5s), 0);
  // Exactly one final-counts line: SIGHUP ran the same shutdown as SIGTERM.
  EXPECT_EQ(CountOf(AgentOutput(), ">COM Final mailbox counts"), 1);
}

TEST_F(LineFaultsIntegration, AnAgentWhoseStandardOutputNobodyReadsPollsOn) {
  const std::string pty = StartExchange();
  ASSERT_FALSE(pty.empty());
  WriteSettings(pty + ":19200,N,8,1");
  // With the reading end closed, every write to standard output fails (SIGPIPE, or EPIPE when the
  // signal is ignored). The agent must keep polling anyway.
  StartAgent({}, {.InChild = {}, .StdoutNobodyReads = true});
  // The initial requests and the billing requests after them.
  EXPECT_TRUE(ExchangeReceives(5, 10s)) << Summary();
  EXPECT_TRUE(agent_->Running());
  StopAgent();
}

// The agent is killed while its billing file cannot take the record the
// exchange handed out; the next run must still write every record once.
TEST_F(LineFaultsIntegration, BillingOnDevFullLosesAndDoublesNoRecord) {
  const std::string pty = StartExchangeWithoutBilling();
  ASSERT_FALSE(pty.empty());
  const auto records = QueueBillingRecords(5, 60);
  const std::string timers = "[Timer]\r\nURInterval=50\r\nURIntervalBezDat=50\r\n";
  // Every write to /dev/full fails with ENOSPC, so none of the five records can be stored.
  WriteSettings(pty + ":19200,N,8,1", timers, "UctFile=/dev/full\r\n");
  StartAgent();
  ASSERT_TRUE(AgentLogs(kPolled)) << AgentOutput();
  const long frames = FramesReceived();
  ASSERT_TRUE(ExchangeReceives(frames + 5, 10s)) << Summary();
  // The exchange counts none of the records as taken, although the agent has asked for them.
  EXPECT_NE(Summary().find("5 billing records waiting, 0 taken"), std::string::npos) << Summary();
  // SIGKILL gives the agent no shutdown, so only what it stored before can carry into the next
  // run.
  agent_->Signal(SIGKILL);
  agent_->WaitExit(5s);

  WriteSettings(pty + ":19200,N,8,1", timers, "UctFile=DATA.NEW\r\n");
  StartAgent();
  EXPECT_TRUE(ExchangeShows("0 billing records waiting, 5 taken", 15s)) << Summary();
  // All five records are in the file exactly once, in the order they were queued.
  EXPECT_EQ(ReadWholeFile(Path("DATA.NEW")), AsBillingFile(records));
  StopAgent();
}

namespace {

// In the child before the agent starts: a private mount namespace with a
// 16 KiB tmpfs at dir, three quarters of it taken by dir/filler.
bool MountSmallFilesystem(const std::string& dir, uid_t uid, gid_t gid) {
  // Tries a plain mount namespace first, which needs privilege. Failing that, a user namespace in
  // which the caller's uid and gid map to root.
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // "deny" has to be written to setgroups before an unprivileged process may write gid_map.
    if (!WriteFile("/proc/self/setgroups", "deny") ||
        !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return false;
  }
  // Makes every mount private, so the tmpfs stays in this namespace and never appears on the host.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k") != 0) return false;
  // 12288 bytes of a 16 KiB tmpfs leaves about 4 KiB for the billing file.
  return WriteFile(dir + "/filler", std::string(12288, 'f'));
}

}  // namespace

TEST_F(LineFaultsIntegration, BillingOnAFullSmallFilesystemLosesAndDoublesNoRecord) {
  const std::string small = Path("small");
  fs::create_directories(small);
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  // Runs /bin/true with the same setup first. A nonzero exit (125 when InChild fails) means the
  // namespace cannot be built here, so the test is skipped.
  ChildProcess probe({"/bin/true"}, Path("probe.out"), dir_.string(),
                     {.InChild = [&] { return MountSmallFilesystem(small, uid, gid); }});
  if (probe.WaitExit(5s) != 0)
    GTEST_SKIP() << "no private mount namespace with a small tmpfs for this user (unshare and mount refused)";

  const std::string pty = StartExchangeWithoutBilling();
  ASSERT_FALSE(pty.empty());
  // 30 records of 200 bytes plus CRLF come to 6060 bytes, more than the space left.
  const auto records = QueueBillingRecords(30, 200);  // about 6 KiB for the 4 KiB left
  WriteSettings(pty + ":19200,N,8,1", "[Timer]\r\nURInterval=20\r\nURIntervalBezDat=20\r\n",
                "UctFile=" + small + "/DATA.NEW\r\n");
  StartAgent({}, {.InChild = [&] { return MountSmallFilesystem(small, uid, gid); }, .StdoutNobodyReads = false});
  ASSERT_TRUE(AgentLogs(kPolled)) << AgentOutput() << AgentErrors();
  // The tmpfs exists only in the agent's namespace; /proc/<pid>/root reaches the agent's view of
  // it from outside.
  const std::string agentView = "/proc/" + std::to_string(agent_->Pid()) + "/root" + small;

  // Wait until the filesystem is full: the download stands still.
  long taken = -1;
  // Samples the taken count every 200 ms. Ten unchanged samples in a row (2 s) end the wait, and
  // 100 rounds (20 s) are the limit.
  for (int stillFor = 0, round = 0; stillFor < 10 && round < 100; ++round) {
    std::this_thread::sleep_for(200ms);
    const long now = SummaryNumber(Summary(), "taken");
    stillFor = now == taken ? stillFor + 1 : 0;
    taken = now;
  }
  ASSERT_GT(taken, 5);
  ASSERT_LT(taken, 25) << "the filesystem never filled up";
  // Exactly the first taken records are in the file: nothing lost, doubled or half written.
  EXPECT_EQ(ReadWholeFile(agentView + "/DATA.NEW"),
            AsBillingFile(std::vector<std::string>(records.begin(), records.begin() + taken)));

  // Removing the filler frees 12 KiB, so the rest of the download can go through.
  fs::remove(agentView + "/filler");
  EXPECT_TRUE(ExchangeShows("0 billing records waiting, 30 taken", 20s)) << Summary();
  EXPECT_EQ(ReadWholeFile(agentView + "/DATA.NEW"), AsBillingFile(records));
  StopAgent();
}

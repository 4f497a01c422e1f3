// The real agent under the load of many real loopback clients against the
// real exchange: a silenced exchange is still reported, the agent's own
// billing goes on, a half-closed client gets its answer, and a billing
// folder that appears later is written.
#include <sys/resource.h>

#include <atomic>
#include <regex>
#include <thread>

#include "agent_harness.h"

namespace {

const char kFailed[] = "!Err Communication with the exchange failed";
const char kRestored[] = "-OK- Communication with the exchange restored";
const char kPolled[] = "<COM Mailbox list received";

// Clients that each send a forwarded request (command 33, the call queue)
// once a second and read whatever comes, reconnecting when the agent ends
// a connection, until stopped.
class ForwardingLoad {
 public:
  ForwardingLoad(int port, int clients) : port_(port), fds_(static_cast<size_t>(clients), -1) {
    for (int& fd : fds_) fd = Connect();
    thread_ = std::thread([this] { Run(); });
  }
  ~ForwardingLoad() {
    stop_ = true;
    thread_.join();
    for (int fd : fds_) close(fd);
  }
  long Answers() const { return answers_; }
  long Reconnects() const { return reconnects_; }

 private:
  int Connect() const {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a = LoopbackAddress(port_);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);  // completes in the background
    return fd;
  }
  void Run() {
    const uint8_t request = 0x21;
    // Bounded: at most ten minutes, whatever the test does.
    const auto deadline = std::chrono::steady_clock::now() + 600s;
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      for (int fd : fds_) send(fd, &request, 1, MSG_NOSIGNAL);
      const auto second = std::chrono::steady_clock::now() + 1s;
      while (!stop_ && std::chrono::steady_clock::now() < second) ReadSome();
    }
  }
  void ReadSome() {
    std::vector<pollfd> polls;
    for (int fd : fds_) polls.push_back({fd, POLLIN, 0});
    if (poll(polls.data(), polls.size(), 50) <= 0) return;
    for (size_t i = 0; i < polls.size(); ++i) {
      if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      uint8_t buf[4096];
      ssize_t n = recv(fds_[i], buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        ++answers_;
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        // The agent ended the connection: a client connects again.
        close(fds_[i]);
        fds_[i] = Connect();
        ++reconnects_;
      }
    }
  }
  int port_;
  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::atomic<long> answers_{0}, reconnects_{0};
  std::thread thread_;
};

}  // namespace

class BusyLineIntegration : public AgentIntegration {
 protected:
  // The exchange with no billing records of its own, and the agent on it.
  bool StartPolledLine(const std::string& timers = "", const std::string& setKeys = "",
                       std::vector<std::string> wrapper = {}) {
    std::ofstream(Path("no-billing.scenario")) << "[Billing]\n";
    const std::string pty = StartExchange({"--scenario", Path("no-billing.scenario")});
    if (pty.empty()) return false;
    WriteSettings(pty + ":19200,N,8,1", timers, setKeys);
    StartAgent(wrapper);
    return AgentLogs(kPolled);
  }
  long RecordsTaken() { return SummaryNumber(AskExchange("summary"), "taken"); }
  void QueueRecords(int count) {
    for (int i = 0; i < count; ++i) ExchangeCommand("bill 2026-12-13;" + std::to_string(200 + i) + ";OUT");
  }
  bool RecordsTakenReach(long count, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (RecordsTaken() >= count) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
};

TEST_F(BusyLineIntegration, UnderLoadOf120ClientsBillingFlowsAndASilencedExchangeIsReportedOnce) {
  ASSERT_TRUE(StartPolledLine("[Timer]\r\nMaxErrorTick=30\r\n")) << AgentOutput();
  ForwardingLoad load(tcpPort_, 120);
  std::this_thread::sleep_for(2s);
  // The agent's own billing requests still go: the records all arrive.
  QueueRecords(10);
  EXPECT_TRUE(RecordsTakenReach(10, 30s)) << AskExchange("summary");

  const auto silenced = std::chrono::steady_clock::now();
  ExchangeCommand("silence on");
  // Without clients the report takes about 6 s.
  ASSERT_TRUE(AgentLogs(kFailed, 20s)) << AgentOutput().substr(0, 4000);
  const auto took = std::chrono::steady_clock::now() - silenced;
  EXPECT_LT(took, 13s) << "the failure took "
                       << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  std::this_thread::sleep_for(5s);
  EXPECT_GT(load.Reconnects(), 0) << "waiting clients are told no answer comes";
  ExchangeCommand("silence off");
  ASSERT_TRUE(AgentLogs(kRestored, 20s)) << AgentOutput().substr(0, 4000);
  QueueRecords(3);
  EXPECT_TRUE(RecordsTakenReach(13, 30s)) << AskExchange("summary");
  EXPECT_GT(load.Answers(), 0);
  const std::string out = AgentOutput();
  EXPECT_EQ(CountOf(out, kFailed), 1);
  EXPECT_EQ(CountOf(out, kRestored), 1);
  StopAgent();
}

TEST_F(BusyLineIntegration, AHalfClosedClientGetsItsForwardedAnswer) {
  ASSERT_TRUE(StartPolledLine()) << AgentOutput();
  TcpClient client(tcpPort_);
  ASSERT_TRUE(client.Connected());
  ASSERT_TRUE(client.Send({0x21}));
  client.ShutdownWrite();
  const auto answer = client.Receive(1, 5s);
  ASSERT_FALSE(answer.empty()) << "the forwarded answer came";
  EXPECT_EQ(answer[0], 0) << "the exchange's status";
  EXPECT_TRUE(client.ClosedByPeer(5s)) << "then the connection ends";
  StopAgent();
}

TEST_F(BusyLineIntegration, ABillingFolderThatAppearsLaterIsWrittenAndBothChangesAreSaidOnce) {
  ASSERT_TRUE(StartPolledLine("[Timer]\r\nURInterval=50\r\nURIntervalBezDat=50\r\n",
                              "UctFile=" + Path("later") + "/DATA.NEW\r\n"))
      << AgentOutput();
  QueueRecords(3);
  ASSERT_TRUE(AgentLogs("!Err Billing file " + Path("later") + "/DATA.NEW cannot be written (No such file or directory)"))
      << AgentOutput();
  std::this_thread::sleep_for(1s);  // asked again and again meanwhile
  fs::create_directory(Path("later"));
  ASSERT_TRUE(AgentLogs("-OK- Billing file")) << AgentOutput();
  ASSERT_TRUE(RecordsTakenReach(3, 10s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(ReadWholeFile(Path("later") + "/DATA.NEW"),
            "2026-12-13;200;OUT\r\n2026-12-13;201;OUT\r\n2026-12-13;202;OUT\r\n");
  EXPECT_EQ(CountOf(AgentOutput(), "!Err Billing file"), 1);
  StopAgent();
}

// Clients of the real agent over real loopback sockets, the real exchange
// behind it on a pseudo-terminal.
#include <sys/resource.h>

#include <cstdio>

#include "agent_harness.h"

using Bytes = std::vector<uint8_t>;

class ClientServiceIntegration : public AgentIntegration {
 protected:
  void StartBoth(const std::string& settings = "", std::vector<std::string> wrapper = {}) {
    std::string line = StartExchange();
    ASSERT_FALSE(line.empty());
    // No billing download: the line stays free for the clients.
    WriteSettings(line + ":19200,N,8,1", settings, "ReadUct=0\r\n");
    StartAgent(std::move(wrapper));
    ASSERT_TRUE(AgentLogs("<COM Mailbox list received")) << AgentOutput();
  }
  // One request on a connection of its own; the answer (count bytes).
  Bytes AskOnce(const Bytes& request, size_t count) {
    TcpClient c(tcpPort_);
    EXPECT_TRUE(c.Connected());
    c.Send(request);
    return c.Receive(count);
  }
  static Bytes Range(uint8_t from, uint8_t to) {
    Bytes b;
    for (int v = from; v <= to; ++v) b.push_back(static_cast<uint8_t>(v));
    return b;
  }
  static Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

TEST_F(ClientServiceIntegration, ForwardsByteForByteAndAnswersRepeatsFromTheCache) {
  StartBoth();
  const Bytes data = Range(1, 200);
  EXPECT_EQ(AskOnce(Concat({1, 30, 2}, data), 1), Bytes{0}) << "the write's answer";
  EXPECT_EQ(AskOnce({0, 30, 2}, 203), Concat({0, 30, 2}, data)) << "the read's answer";
  // From here on the exchange refuses the read: only the cache can answer it.
  ExchangeCommand("error 0/30 3");
  EXPECT_EQ(AskOnce({0, 30, 2}, 203), Concat({0, 30, 2}, data));
  EXPECT_TRUE(AgentLogs("<CCH")) << AgentOutput();
  EXPECT_EQ(AskOnce({0, 30, 9}, 1), Bytes{3}) << "a read never asked before goes to the exchange";
}

TEST_F(ClientServiceIntegration, AnswersReachTheClientsThatAskedWhileTheLineIsBusy) {
  StartBoth();
  for (uint8_t i : {3, 4, 5, 6}) ASSERT_EQ(AskOnce({1, 30, i, i, i}, 1), Bytes{0});
  ExchangeCommand("delay 300");

  TcpClient a(tcpPort_), b(tcpPort_), gone(tcpPort_);
  gone.Send({0, 30, 5});
  std::this_thread::sleep_for(50ms);  // on the line now
  gone.Close();                       // before its answer
  a.Send({0, 30, 3});
  b.Send({0, 30, 4});  // waits while the agent waits for the others
  EXPECT_EQ(a.Receive(5), (Bytes{0, 30, 3, 3, 3}));
  EXPECT_EQ(b.Receive(5), (Bytes{0, 30, 4, 4, 4}));
  EXPECT_EQ(b.Receive(1, 500ms), Bytes{}) << "nothing more: the departed client's answer went nowhere";

  // The line is idle again: the first request goes out at once, the
  // second waits for it.
  TcpClient c(tcpPort_);
  c.Send({0, 30, 6});
  std::this_thread::sleep_for(100ms);
  c.Send({0, 31, 1});
  EXPECT_EQ(c.Receive(6), (Bytes{0, 30, 6, 6, 6, 2})) << "both answers, in order";
  EXPECT_TRUE(agent_->Running());
}

TEST_F(ClientServiceIntegration, ARequestOver500BytesIsRefusedAndNeverReachesTheExchange) {
  StartBoth();
  TcpClient c(tcpPort_);
  Bytes tooLong(600, 7);
  tooLong[0] = 1;
  tooLong[1] = 32;
  tooLong[2] = 1;
  c.Send(tooLong);
  EXPECT_TRUE(c.ClosedByPeer());
  EXPECT_TRUE(AgentLogs("request longer than 500 bytes refused")) << AgentOutput();
  EXPECT_EQ(AskOnce({0, 32, 1}, 1), Bytes{2}) << "structure 32 was never written";
}

TEST_F(ClientServiceIntegration, AClientThatStopsReadingIsDisconnectedAndOthersAreServed) {
  StartBoth();
  const Bytes data(497, 0x55);
  ASSERT_EQ(AskOnce(Concat({1, 33, 1}, data), 1), Bytes{0});
  const Bytes answer = Concat({0, 33, 1}, data);
  ASSERT_EQ(AskOnce({0, 33, 1}, answer.size()), answer);

  // A small receive window, so that the answers back up in the agent soon.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int small = 1024;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in a = LoopbackAddress(tcpPort_);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const uint8_t request[] = {0, 33, 1};
  bool dropped = false;
  for (int i = 0; i < 2000 && !dropped; ++i) {
    dropped = send(fd, request, sizeof request, MSG_NOSIGNAL) < 0;
    std::this_thread::sleep_for(2ms);  // one read of the agent's, one request
  }
  close(fd);
  EXPECT_TRUE(dropped) << "the agent never let the connection go";
  EXPECT_TRUE(AgentLogs("not taking its answers: disconnected")) << AgentOutput();
  EXPECT_EQ(AskOnce({0, 33, 1}, answer.size()), answer) << "the others are served";
  EXPECT_TRUE(agent_->Running());
}

TEST_F(ClientServiceIntegration, TwoHundredClientsAtOnceAreEachAnsweredCorrectly) {
  StartBoth();
  const Bytes data = Range(10, 60);
  ASSERT_EQ(AskOnce(Concat({1, 30, 7}, data), 1), Bytes{0});
  const Bytes answer = Concat({0, 30, 7}, data);
  ASSERT_EQ(AskOnce({0, 30, 7}, answer.size()), answer);

  std::vector<std::unique_ptr<TcpClient>> clients;
  for (int i = 0; i < 200; ++i) clients.push_back(std::make_unique<TcpClient>(tcpPort_));
  for (auto& c : clients) c->Send({0, 30, 7});
  int right = 0;
  for (auto& c : clients) right += c->Receive(answer.size()) == answer;
  EXPECT_EQ(right, 200);
}

TEST_F(ClientServiceIntegration, OutOfFileDescriptorsTheNewestIsTurnedAwayAndTheConnectedAreServed) {
  StartBoth("", {"/usr/bin/prlimit", "--nofile=48", "--"});
  ASSERT_EQ(AskOnce({1, 30, 8, 8}, 1), Bytes{0});
  ASSERT_EQ(AskOnce({0, 30, 8}, 4), (Bytes{0, 30, 8, 8}));

  std::vector<std::unique_ptr<TcpClient>> served;
  std::unique_ptr<TcpClient> turnedAway;
  for (int i = 0; i < 100 && !turnedAway; ++i) {
    auto c = std::make_unique<TcpClient>(tcpPort_);
    ASSERT_TRUE(c->Connected()) << "the system takes the connection into the backlog";
    c->Send({0, 30, 8});
    if (c->Receive(4, 1s).size() == 4) served.push_back(std::move(c));
    else turnedAway = std::move(c);
  }
  ASSERT_TRUE(turnedAway) << "the descriptor limit was never reached";
  ASSERT_GT(served.size(), 5u);
  // Closed at once rather than left hanging in the listen queue.
  EXPECT_TRUE(turnedAway->ClosedByPeer(2s));
  EXPECT_TRUE(AgentLogs("<IP: connection turned away: out of file descriptors")) << AgentOutput();

  served.front()->Send({0, 30, 8});
  EXPECT_EQ(served.front()->Receive(4), (Bytes{0, 30, 8, 8})) << "connected clients are still served";

  served.resize(served.size() / 2);  // frees descriptors in the agent
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(AskOnce({0, 30, 8}, 4), (Bytes{0, 30, 8, 8})) << "room again";
  EXPECT_EQ(CountOf(AgentOutput(), "connection turned away: out of file descriptors"), 1) << "said once";
  EXPECT_TRUE(agent_->Running());
}

TEST_F(ClientServiceIntegration, IPBindAndIPAllowDecideWhereAndWhoConnects) {
  std::string line = StartExchange();
  ASSERT_FALSE(line.empty());
  WriteSettings(line + ":19200,N,8,1", "", "IPBind=127.0.0.1\r\nIPAllow=10.0.0.0/8\r\n");
  StartAgent();
  ASSERT_TRUE(AgentLogs("-OK- TCP/IP server open")) << AgentOutput();

  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", tcpPort_);
  EXPECT_NE(ReadWholeFile("/proc/net/tcp").find(std::string(local) + " 00000000:0000 0A"),
            std::string::npos)
      << "listening on 127.0.0.1 only";

  TcpClient c(tcpPort_);
  ASSERT_TRUE(c.Connected());
  c.Send({0, 30, 1});
  EXPECT_TRUE(c.ClosedByPeer());
  EXPECT_TRUE(AgentLogs("<IP:127.0.0.1:1000 connection refused")) << AgentOutput();
}

// Hundreds of clients ask for the port states at the same moment, again and
// again, with no stored answer fresh enough (the agent's own polling is set
// too slow to help): every request is answered, and no client is dropped.
TEST_F(ClientServiceIntegration, ACrowdAskingForPortStatesAtOnceIsAnsweredInFull) {
  StartBoth("[Timer]\r\nANInterval=100000\r\n");
  const Bytes portStates{0, 22, 0};
  // One read on loopback takes the whole answer.
  const size_t size = AskOnce(portStates, 1).size();
  ASSERT_GT(size, 3u);

  constexpr int kClients = 300, kRounds = 5;
  std::vector<std::unique_ptr<TcpClient>> clients;
  for (int i = 0; i < kClients; ++i) clients.push_back(std::make_unique<TcpClient>(tcpPort_));
  for (int round = 0; round < kRounds; ++round) {
    // Past the 300 ms the answer of the round before is served for.
    std::this_thread::sleep_for(400ms);
    for (auto& c : clients) ASSERT_TRUE(c->Send(portStates));
    int answered = 0;
    for (auto& c : clients) answered += c->Receive(size, 3s).size() == size;
    ASSERT_EQ(answered, kClients) << "round " << round << "\n" << AgentOutput().substr(0, 4000);
  }
  EXPECT_EQ(CountOf(AgentOutput(), "client requests dropped"), 0);
  EXPECT_TRUE(agent_->Running());
}

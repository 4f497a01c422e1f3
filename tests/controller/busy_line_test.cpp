// The polling cycle under client load: a silent exchange is declared failed
// whoever asked, the agent's own letters survive a full queue and take
// turns with the clients, and dropped client requests are said once.
#include "agent_fixture.h"

using Bytes = std::vector<uint8_t>;

namespace {
const Bytes kConfig = {0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kQueueRequest = {0x21};
}  // namespace

class BusyLine : public AgentFixture {
 protected:
  // The agent with its initial requests answered: idle, nothing queued.
  void StartIdle(const std::string& settings = "") {
    WriteIni("[Set]\r\nReadUct=0\r\n" + settings);
    Start();
    form_->TrapSink = [this](TTrapKind k) { (k == trapFailure ? failureTraps_ : recoveryTraps_)++; };
    for (const auto& a : {kConfig, Bytes(8, 0), Bytes(145, 0), Bytes{0, 14, 0, 2, 0, 1}}) {
      Advance(100);
      Answer(a);
    }
    ASSERT_EQ(form_->FLinkState, lsIdle);
    sentBefore_ = frames_.size();
  }
  std::shared_ptr<VirtualClient> Connect() {
    auto c = backend_.Network().Connect(1234);
    backend_.RunPending();
    return c;
  }
  std::vector<std::shared_ptr<VirtualClient>> ConnectMany(int n) {
    std::vector<std::shared_ptr<VirtualClient>> clients;
    for (int i = 0; i < n; ++i) clients.push_back(Connect());
    return clients;
  }
  void Ask(VirtualClient& c, const Bytes& request) {
    c.Send(request);
    backend_.RunPending();
    CollectFrames();
  }
  // Transmissions since StartIdle, retransmissions included.
  std::vector<Bytes> Sent() const {
    std::vector<Bytes> out;
    for (size_t i = sentBefore_; i < frames_.size(); ++i) out.push_back(frames_[i].Payload);
    return out;
  }
  static const char* Failed() { return "!Err Communication with the exchange failed"; }
  size_t sentBefore_ = 0;
  int failureTraps_ = 0, recoveryTraps_ = 0;
};

TEST_F(BusyLine, ASilentExchangeIsDeclaredFailedWithOnlyClientTraffic) {
  StartIdle();
  auto clients = ConnectMany(30);
  // Each client asks once a second; nothing of the agent's own is due.
  int64_t declaredAfterMs = -1;
  for (int second = 0; second < 20 && declaredAfterMs < 0; ++second) {
    for (auto& c : clients) Ask(*c, kQueueRequest);
    for (int step = 0; step < 10 && declaredAfterMs < 0; ++step) {
      Advance(100);
      if (CountLines(Failed()) > 0) declaredAfterMs = second * 1000 + step * 100 + 100;
    }
  }
  ASSERT_GT(declaredAfterMs, 0) << "never declared failed";
  // MaxError (6) waits of MaxTick (9) ticks in a row, and the tick between.
  EXPECT_LE(declaredAfterMs, 6 * 1000 + 200);
  EXPECT_EQ(failureTraps_, 1);
  EXPECT_EQ(form_->FLinkState, lsLinkDown);
  Advance(2000);
  EXPECT_EQ(CountLines(Failed()), 1) << "said once";
}

TEST_F(BusyLine, AnExchangeThatAnswersClientsWithErrorsIsAlive) {
  StartIdle();
  auto c = Connect();
  for (int i = 0; i < 40; ++i) {
    Ask(*c, kQueueRequest);
    Advance(100);
    ASSERT_FALSE(frames_.empty());
    Answer({0x05});  // an error status, answered all the same
    Advance(200);
  }
  EXPECT_EQ(CountLines(Failed()), 0);
  EXPECT_NE(form_->FLinkState, lsLinkDown);
}

TEST_F(BusyLine, ClientRequestsWithoutAnyFrameBackCountWithTheAgentsOwnInARow) {
  // Own time-outs alone (MaxError 6) are not reached: 3 client waits and
  // 3 own ones in a row, all silent, are.
  StartIdle("[Timer]\r\nMaxError=6\r\n");
  auto c = Connect();
  for (int i = 0; i < 3; ++i) {
    Ask(*c, kQueueRequest);
    Advance(1000);
  }
  ASSERT_EQ(CountLines(Failed()), 0);
  form_->QueueRequest('X');
  Advance(3000);
  EXPECT_EQ(CountLines(Failed()), 1);
}

TEST_F(BusyLine, AFullQueuePushesOutClientsNeverTheAgentsOwnLetters) {
  StartIdle();
  auto first = Connect();
  Ask(*first, kQueueRequest);  // on the line: the queue fills behind it
  form_->QueueRequest('U');
  form_->QueueRequest('X');
  auto clients = ConnectMany(TRequestQueue::kMaxEntries);
  // Each a different read: the same one would wait for the first's answer
  // outside the queue.
  for (size_t i = 0; i < clients.size(); ++i) Ask(*clients[i], {0, 25, static_cast<uint8_t>(i)});
  const auto keys = form_->RequestQueue()->Keys();
  ASSERT_EQ(static_cast<int>(keys.size()), TRequestQueue::kMaxEntries);
  EXPECT_EQ(keys[0], "U");
  EXPECT_EQ(keys[1], "X");
  // The oldest two clients made room and were told by the end of their
  // connection; the newest is queued.
  EXPECT_FALSE(clients[0]->Connected());
  EXPECT_FALSE(clients[1]->Connected());
  EXPECT_TRUE(clients[2]->Connected());
  EXPECT_EQ(keys.back(), "T" + std::to_string(1000 + TRequestQueue::kMaxEntries));
  form_->QueueRequest('S');
  EXPECT_EQ(form_->RequestQueue()->Keys().back(), "S");
  EXPECT_FALSE(clients[2]->Connected());
  // One line for the episode, once it has been quiet for a second.
  EXPECT_EQ(CountLines("client requests dropped"), 0);
  Advance(2100);
  EXPECT_EQ(CountLines("!Err 3 client requests dropped: queue full"), 1);
}

TEST_F(BusyLine, OwnLettersAndClientsTakeTurns) {
  StartIdle();
  auto a = Connect(), b = Connect(), c = Connect(), d = Connect();
  Ask(*a, {0x21});  // on the line at once
  Ask(*b, {0x22});
  Ask(*c, {0x23});
  form_->QueueRequest('X');
  form_->QueueRequest('S');
  Ask(*d, {0x24});
  for (int i = 0; i < 6; ++i) {
    Advance(100);
    Answer({0});
  }
  const std::vector<Bytes> expected = {{0x21}, {14}, {0x22}, {0, 1, 0}, {0x23}, {0x24}};
  EXPECT_EQ(Sent(), expected);
}

TEST_F(BusyLine, ClientsWaitingWhenTheLineFailsAreToldOnceWithACount) {
  StartIdle("[Timer]\r\nMaxError=2\r\nMaxTick=2\r\nMaxErrorTick=50\r\n");
  auto inFlight = Connect();
  Ask(*inFlight, kQueueRequest);
  auto waiting = ConnectMany(5);
  for (auto& c : waiting) Ask(*c, {0, 25, 3});
  Advance(1000);
  ASSERT_EQ(form_->FLinkState, lsLinkDown);
  for (auto& c : waiting) EXPECT_FALSE(c->Connected()) << "no answer is coming";
  // During the pause a request that must go to the exchange is not queued.
  auto late = Connect();
  Ask(*late, kQueueRequest);
  EXPECT_FALSE(late->Connected());
  EXPECT_TRUE(form_->RequestQueue()->Empty());
  Advance(2000);
  EXPECT_EQ(CountLines("!Err 6 client requests dropped: no link to the exchange"), 1);
}

TEST_F(BusyLine, AHalfClosedClientStillGetsItsForwardedAnswer) {
  StartIdle();
  auto busy = Connect();
  Ask(*busy, kQueueRequest);  // the line is taken: the next one is queued
  auto c = Connect();
  c->Send({0, 25, 3});
  c->ShutdownWrite();
  backend_.RunPending();
  EXPECT_TRUE(c->Connected()) << "an answer is owed";
  Advance(100);
  Answer({0});  // busy's answer
  Advance(100);
  ASSERT_EQ(Sent().back(), (Bytes{0, 25, 3}));
  Answer({0, 1, 2});
  EXPECT_EQ(c->TakeReceived(), (Bytes{0, 1, 2}));
  EXPECT_FALSE(c->Connected()) << "nothing more owed";
  // Nothing owed: the end of input ends the connection.
  auto idle = Connect();
  idle->ShutdownWrite();
  backend_.RunPending();
  EXPECT_FALSE(idle->Connected());
}

TEST_F(BusyLine, AHalfClosedClientWhoseAnswerNeverComesIsClosedAfterTheReplyWait) {
  StartIdle();
  auto c = Connect();
  c->Send(kQueueRequest);
  c->ShutdownWrite();
  backend_.RunPending();
  Advance(900);
  EXPECT_TRUE(c->Connected());
  Advance(1200);
  EXPECT_FALSE(c->Connected());
}

TEST_F(BusyLine, ConnectionLimitsTurnAwayTheNewestAndSayItOncePerEpisode) {
  struct Case {
    std::string Settings;
    std::string Line;
  } cases[] = {
      {"IPMaxClients=3\r\n", "connection turned away: IPMaxClients=3 clients are connected"},
      {"IPMaxPerAddress=3\r\n", "connection turned away: IPMaxPerAddress=3 connections from this address"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Settings);
    StartIdle(k.Settings);
    auto kept = ConnectMany(3);
    auto refused = ConnectMany(5);
    for (auto& c : kept) EXPECT_TRUE(c->Connected());
    for (auto& c : refused) EXPECT_FALSE(c->Connected());
    EXPECT_EQ(CountLines(k.Line), 1);
    Advance(2100);
    EXPECT_EQ(CountLines("5 connections turned away in all"), 1);
    kept[0]->Disconnect();
    backend_.RunPending();
    EXPECT_TRUE(Connect()->Connected()) << "room again";
    TearDown();
    SetUp();
  }
}

TEST_F(BusyLine, IdleConnectionsCloseAfterIPIdleTimeout) {
  StartIdle("IPIdleTimeout=5\r\n");
  auto silent = Connect();
  auto active = Connect();
  for (int i = 0; i < 8; ++i) {
    Ask(*active, {0x04});
    Advance(1000);
  }
  EXPECT_FALSE(silent->Connected());
  EXPECT_TRUE(active->Connected());
  Advance(1100);
  EXPECT_EQ(CountLines("1 connection closed after IPIdleTimeout=5 s without a request"), 1);
}

// While polling is held (Stop, a settings dialog, a version mismatch) a
// client's request on an idle line waits in the queue and goes on resume.
TEST_F(BusyLine, AClientRequestWaitsWhilePollingIsHeld) {
  StartIdle();
  ASSERT_TRUE(form_->RequestQueue()->Empty());
  form_->Zastavit1Click();
  auto c = Connect();
  Ask(*c, kQueueRequest);
  Advance(1000);
  EXPECT_TRUE(Sent().empty()) << "nothing goes to the exchange while polling is stopped";
  EXPECT_EQ(form_->RequestQueue()->Keys(), std::vector<std::string>{"T1000"});
  form_->Zastavit1Click();
  Advance(100);
  EXPECT_EQ(Sent(), std::vector<Bytes>{kQueueRequest});
}

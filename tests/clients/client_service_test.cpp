// The agent's TCP/IP client service on virtual time: local answers, the
// billing cursor, the cache, forwarding and the connections' identities.
#include "agent_fixture.h"

using Bytes = std::vector<uint8_t>;

namespace {
const Bytes kConfig = {0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}  // namespace

class ClientService : public AgentFixture {
 protected:
  // Starts the agent and answers its initial requests, so that the link is
  // idle with nothing queued.
  void StartIdle(const std::string& settings = "") {
    WriteIni("[Set]\r\nReadUct=0\r\n" + settings);
    Start();
    const Bytes answers[] = {kConfig, Bytes(8, 0), Bytes(145, 0), {0, 14, 0, 2, 0, 1}};
    for (const auto& a : answers) {
      Advance(100);
      Answer(a);
    }
    ASSERT_EQ(form_->FLinkState, lsIdle);
    ASSERT_TRUE(form_->RequestQueue()->Empty());
    sentBefore_ = frames_.size();
  }

  void Ask(VirtualClient& c, const Bytes& request) {
    c.Send(request);
    backend_.RunPending();
    CollectFrames();
  }
  // The client requests that went to the exchange since StartIdle.
  std::vector<Bytes> Forwarded() const {
    std::vector<Bytes> out;
    for (size_t i = sentBefore_; i < frames_.size(); ++i) out.push_back(frames_[i].Payload);
    return out;
  }
  size_t sentBefore_ = 0;
};

TEST_F(ClientService, StoredPortStatesAndShortStatusServeClientsFor300ms) {
  struct Case {
    Bytes Request;
    int AgeMs;
    bool Local;
  };
  const Case cases[] = {{{0, 0x16, 0}, 300, true},
                        {{0, 0x16, 0}, 301, false},
                        {{0x0E}, 300, true},
                        {{0x0E}, 301, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "request " << int(k.Request[0]) << ", age " << k.AgeMs);
    StartIdle();
    const Bytes stored = k.Request[0] == 0x0E ? Bytes{0, 16, 1, 0} : Bytes{0, 22, 0, 1, 2, 3};
    if (k.Request[0] == 0x0E)
      form_->FData->FSwData.Keep(stored.data(), static_cast<int>(stored.size()), Application->Now(),
                                 Application->MonotonicMs());
    else
      form_->FData->FAnData.Keep(stored.data(), static_cast<int>(stored.size()), Application->Now(),
                                 Application->MonotonicMs());
    backend_.AdvanceMs(k.AgeMs);
    auto c = Connect();
    Ask(*c, k.Request);
    TTimer& poll = k.Request[0] == 0x0E ? form_->TimerSW : form_->TimerAN;
    EXPECT_TRUE(poll.Enabled()) << "a client asking keeps the polling on";
    if (k.Local) {
      EXPECT_EQ(c->TakeReceived(), stored);
      EXPECT_TRUE(Forwarded().empty());
      EXPECT_EQ(CountLines("<CCH"), 1);
    } else {
      EXPECT_TRUE(c->TakeReceived().empty());
      EXPECT_EQ(Forwarded(), std::vector<Bytes>{k.Request});
    }
    TearDown();
    SetUp();
  }
}

TEST_F(ClientService, PollingOnDemandStopsAfterTheTimeOut) {
  // The polls themselves are kept off the line: the test is about when
  // the timer stops.
  StartIdle("[Timer]\r\nANTimeOut=2\r\nANInterval=100000\r\n");
  auto c = Connect();
  Ask(*c, {0, 0x16, 0});
  Answer({0, 22, 0, 5});
  Advance(2000);
  EXPECT_TRUE(form_->TimerAN.Enabled()) << "exactly the time-out does not stop it";
  Advance(100);
  EXPECT_FALSE(form_->TimerAN.Enabled());
}

// Clients reading the stored port states or short status over and over are
// always answered at once: the agent asks the exchange again before the
// stored answer goes stale, about every 200 ms and never more often, also
// when both are read while another client and the agent's own polling keep
// the line busy.
TEST_F(ClientService, ContinuousReadsOfStoredStatesNeverWaitForTheLine) {
  const Bytes portStates{0, 0x16, 0}, shortStatus{0x0E};
  struct Case {
    const char* Name;
    std::vector<Bytes> Reads;
    // Another client keeps a forwarded request queued, and an own status
    // poll waits in the queue.
    bool BusyLine;
  };
  const Case cases[] = {{"port states", {portStates}, false},
                        {"short status", {shortStatus}, false},
                        {"both, busy line", {portStates, shortStatus}, true}};
  const Bytes stored{0, 22, 0, 5};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    StartIdle();
    const int length = static_cast<int>(stored.size());
    form_->FData->FAnData.Keep(stored.data(), length, Application->Now(), Application->MonotonicMs());
    form_->FData->FSwData.Keep(stored.data(), length, Application->Now(), Application->MonotonicMs());
    auto reader = Connect();
    auto busy = Connect();
    int waited = 0;
    size_t answered = frames_.size();
    for (size_t step = 0; step < 150; ++step) {  // 3 s, a read every 20 ms
      // The exchange answers within 40 ms: some reads find the agent's own
      // request on the line.
      if (step % 2 == 0)
        for (; answered < frames_.size(); answered = frames_.size()) Answer(stored);
      Ask(*reader, k.Reads[step % k.Reads.size()]);
      waited += reader->TakeReceived() != stored;
      if (k.BusyLine) {
        Ask(*busy, {2});
        form_->QueueRequest('S');
      }
      Advance(20);
    }
    EXPECT_EQ(waited, 0) << "reads that waited for the line";
    for (const Bytes& read : k.Reads) {
      const auto asked = std::count_if(frames_.begin() + static_cast<long>(sentBefore_), frames_.end(),
                                       [&](const SentFrame& f) { return f.Payload == read; });
      EXPECT_GE(asked, 13) << "asked for " << int(read[0]);
      EXPECT_LE(asked, 16) << "asked for " << int(read[0]) << " more often than every 200 ms";
    }
    TearDown();
    SetUp();
  }
}

TEST_F(ClientService, BillingRecordsWalkForwardPerConnection) {
  StartIdle("SendUct=1\r\n");
  form_->ReadUct = true;
  for (const char* r : {"r0", "r1", "r2"}) form_->FBillingList.Add(r);
  auto a = Connect();
  auto b = Connect();
  auto reply = [&](VirtualClient& c, uint8_t command) {
    Ask(c, {command});
    Bytes got = c.TakeReceived();
    return std::string(got.begin(), got.end());
  };
  using namespace std::string_literals;
  EXPECT_EQ(reply(*a, 4), "\0r0"s) << "a new client's first 0x04 gets the oldest";
  EXPECT_EQ(reply(*a, 4), "\0r1"s);
  EXPECT_EQ(reply(*a, 5), "\0r1"s) << "0x05 repeats the record sent last";
  EXPECT_EQ(reply(*a, 4), "\0r2"s);
  EXPECT_EQ(reply(*a, 4), "\0"s) << "after the newest: no record";
  EXPECT_EQ(reply(*b, 5), "\0r0"s) << "before any 0x04, 0x05 gives the oldest held";
  EXPECT_EQ(reply(*b, 4), "\0r1"s) << "each connection has its own cursor";
  form_->FBillingList.Add("r3");
  EXPECT_EQ(reply(*a, 4), "\0r3"s);

  for (int i = 4; i < 300; ++i) form_->FBillingList.Add("r" + std::to_string(i));
  ASSERT_GT(form_->FBillingList.FBillingFirst, 1);
  const std::string oldest = "\0r"s + std::to_string(form_->FBillingList.FBillingFirst);
  EXPECT_EQ(reply(*b, 4), oldest) << "a cursor below the oldest held jumps to it";
  EXPECT_TRUE(Forwarded().empty());
}

TEST_F(ClientService, BillingSwitches) {
  struct Case {
    const char* Settings;
    bool Forwarded;
  };
  const Case cases[] = {{"SendUct=0\r\nReadUct=1\r\n", false}, {"SendUct=1\r\nReadUct=0\r\n", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Settings);
    WriteIni(std::string("[Set]\r\n") + k.Settings);
    Start();
    for (const Bytes& a : {kConfig, Bytes(8, 0), Bytes(145, 0), Bytes{0, 14, 0, 2, 0, 1}}) {
      Advance(100);
      Answer(a);
    }
    form_->FBillingList.Add("r0");
    form_->TimerUR.SetEnabled(false);
    sentBefore_ = frames_.size();
    auto c = Connect();
    Ask(*c, {4});
    Ask(*c, {5});
    if (k.Forwarded) {
      EXPECT_EQ(Forwarded(), std::vector<Bytes>{Bytes{4}});
    } else {
      EXPECT_EQ(c->TakeReceived(), (Bytes{0, 0})) << "one byte 0x00 to each request";
      EXPECT_TRUE(Forwarded().empty());
    }
    TearDown();
    SetUp();
  }
}

TEST_F(ClientService, AForwardedReadIsAnsweredAndThenServedFromTheCache) {
  StartIdle();
  auto a = Connect();
  Ask(*a, {0, 30, 1});
  ASSERT_EQ(Forwarded(), std::vector<Bytes>{Bytes({0, 30, 1})});
  EXPECT_EQ(form_->FLinkState, lsWaitClient);
  Answer({0, 30, 1, 7, 8});
  EXPECT_EQ(a->TakeReceived(), (Bytes{0, 30, 1, 7, 8}));
  EXPECT_EQ(form_->FLinkState, lsIdle);

  auto b = Connect();
  Ask(*b, {0, 30, 1});
  EXPECT_EQ(b->TakeReceived(), (Bytes{0, 30, 1, 7, 8}));
  EXPECT_EQ(Forwarded().size(), 1u) << "the cached answer never reaches the exchange";
  EXPECT_EQ(CountLines("<CCH"), 1);
}

// Ages are measured on a clock that only moves forward: a step of the
// wall clock either way (autumn, NTP) neither keeps an answer fresh nor
// makes it stale, nor stops or stretches the polling on demand.
TEST_F(ClientService, AgesIgnoreStepsOfTheWallClock) {
  struct Case {
    const char* Name;
    int64_t StepMs;
  } cases[] = {{"an hour back", -3600000}, {"an hour forward", 3600000}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    StartIdle("[Timer]\r\nANTimeOut=2\r\nANInterval=100000\r\n");
    auto c = Connect();
    Ask(*c, {0, 0x16, 0});
    Answer({0, 22, 0, 5});
    c->TakeReceived();
    Ask(*c, {0, 30, 1});
    Answer({0, 30, 1, 7});  // a 300 ms port-state answer and a 60 s one are stored
    c->TakeReceived();
    backend_.StartTime += static_cast<double>(k.StepMs) / kMsPerDay;
    backend_.AdvanceMs(200);
    Ask(*c, {0, 0x16, 0});
    EXPECT_EQ(c->TakeReceived(), (Bytes{0, 22, 0, 5})) << "still fresh 200 ms later";
    Ask(*c, {0, 30, 1});
    EXPECT_EQ(c->TakeReceived(), (Bytes{0, 30, 1, 7}));
    backend_.AdvanceMs(200);
    const size_t forwarded = Forwarded().size();
    Ask(*c, {0, 0x16, 0});
    EXPECT_TRUE(c->TakeReceived().empty()) << "400 ms old: asked of the exchange";
    EXPECT_EQ(Forwarded().size(), forwarded + 1);
    Answer({0, 22, 0, 6});
    c->TakeReceived();
    Advance(2000);
    EXPECT_TRUE(form_->TimerAN.Enabled()) << "exactly the time-out does not stop it";
    Advance(100);
    EXPECT_FALSE(form_->TimerAN.Enabled());
    TearDown();
    SetUp();
  }
}

TEST_F(ClientService, TheSlotsAnswerIsNotServedAfterTheAgentClearsASlot) {
  StartIdle();
  auto c = Connect();
  Ask(*c, {0, 1, 0});
  Answer({0, 1, 0, 1, 'a'});
  c->TakeReceived();
  form_->ClearMessageSlot(0);
  Ask(*c, {0, 1, 0});
  EXPECT_TRUE(c->TakeReceived().empty()) << "not from the cache";
  EXPECT_EQ(form_->RequestQueue()->Keys(), std::vector<std::string>{"T1000"})
      << "asked of the exchange again, once the clearing write is answered";
}

TEST_F(ClientService, AClientWriteEmptiesTheCacheEvenWhenRefused) {
  StartIdle();
  auto a = Connect();
  Ask(*a, {0, 30, 1});
  Answer({0, 30, 1, 7});
  Ask(*a, {1, 30, 1, 9});
  Answer({3});  // the exchange refuses the write
  a->TakeReceived();
  Ask(*a, {0, 30, 1});
  EXPECT_EQ(Forwarded().back(), (Bytes{0, 30, 1})) << "read again from the exchange";
}

TEST_F(ClientService, AnAnswerForAClientThatHasGoneReachesNobodyAndIsStillCached) {
  StartIdle();
  auto gone = Connect();
  Ask(*gone, {0, 30, 1});
  gone->Disconnect();
  backend_.RunPending();
  auto next = Connect();  // never given the departed client's identity
  Answer({0, 30, 1, 42});
  EXPECT_TRUE(next->TakeReceived().empty());
  EXPECT_EQ(form_->FLinkState, lsIdle);
  Ask(*next, {0, 30, 1});
  EXPECT_EQ(next->TakeReceived(), (Bytes{0, 30, 1, 42})) << "from the cache";
  EXPECT_EQ(Forwarded().size(), 1u);
}

TEST_F(ClientService, AWriteFromAClientThatHasGoneStillEmptiesTheCache) {
  StartIdle();
  auto a = Connect();
  Ask(*a, {0, 30, 1});
  Answer({0, 30, 1, 7});
  Ask(*a, {1, 30, 1, 9});
  a->Disconnect();
  backend_.RunPending();
  Answer({0});
  auto b = Connect();
  Ask(*b, {0, 30, 1});
  EXPECT_TRUE(b->TakeReceived().empty()) << "the read must not be served the old contents";
  EXPECT_EQ(Forwarded().back(), (Bytes{0, 30, 1}));
}

TEST_F(ClientService, RequestsWhileTheLineIsBusyWaitInTheQueueOnePerClient) {
  StartIdle();
  auto a = Connect();
  auto b = Connect();
  Ask(*a, {0, 30, 1});  // on the line
  Ask(*a, {0, 30, 2});  // queued behind it
  Ask(*b, {0, 31, 1});
  Ask(*b, {0, 31, 2});  // replaces b's queued request
  EXPECT_EQ(form_->RequestQueue()->Keys(), (std::vector<std::string>{"T1000", "T1001"}));
  Answer({0, 30, 1, 1});
  Advance(100);
  Answer({0, 30, 2, 2});
  Advance(100);
  Answer({0, 31, 2, 3});
  EXPECT_EQ(a->TakeReceived(), (Bytes{0, 30, 1, 1, 0, 30, 2, 2})) << "both answers, in order";
  EXPECT_EQ(b->TakeReceived(), (Bytes{0, 31, 2, 3}));
  EXPECT_EQ(Forwarded(), (std::vector<Bytes>{{0, 30, 1}, {0, 30, 2}, {0, 31, 2}}));
}

TEST_F(ClientService, ARequestOver500BytesIsRefusedAndNeverForwardedCutShort) {
  StartIdle();
  auto a = Connect();
  Ask(*a, Bytes(501, 1));
  EXPECT_FALSE(a->Connected());
  EXPECT_EQ(CountLines("!Err IP:127.0.0.1:1000 request longer than 500 bytes"), 1);
  EXPECT_TRUE(Forwarded().empty());

  auto b = Connect();
  Bytes longest(500, 2);
  longest[0] = 1;
  Ask(*b, longest);
  EXPECT_TRUE(b->Connected());
  EXPECT_EQ(Forwarded(), std::vector<Bytes>{longest});
}

TEST_F(ClientService, AClientThatStopsReadingIsDisconnectedPastTheBound) {
  StartIdle();
  auto a = Connect();
  Ask(*a, {0, 30, 1});
  Answer(Bytes(500, 9));
  a->SetReading(false);
  int asked = 0;
  while (a->Connected() && asked < 200) {
    Ask(*a, {0, 30, 1});
    ++asked;
  }
  EXPECT_FALSE(a->Connected());
  EXPECT_EQ(asked, 64 * 1024 / 500 + 1) << "dropped once past 64 KiB unsent";
  EXPECT_EQ(CountLines("not taking its answers"), 1);
  auto b = Connect();
  Ask(*b, {0, 30, 1});
  EXPECT_EQ(b->TakeReceived().size(), 500u) << "the others are served as before";
}

TEST_F(ClientService, EveryConnectionHasAnIdentityOfItsOwn) {
  StartIdle();
  std::vector<std::string> tags;
  for (int i = 0; i < 3; ++i) {
    auto c = Connect();
    Ask(*c, {0, 30, static_cast<uint8_t>(i)});
    c->Disconnect();
    backend_.RunPending();
    Answer({0});
  }
  EXPECT_EQ(CountLines("<IP:127.0.0.1:1000 "), 1);
  EXPECT_EQ(CountLines("<IP:127.0.0.1:1001 "), 1);
  EXPECT_EQ(CountLines("<IP:127.0.0.1:1002 "), 1);
}

TEST_F(ClientService, OnlyAllowedAddressesMayConnect) {
  StartIdle("IPAllow=127.0.0.1, 192.168.10.0/24, bogus\r\nIPBind=127.0.0.1\r\n");
  EXPECT_EQ(CountLines("!Err [Set] IPAllow: \"bogus\""), 1);
  EXPECT_EQ(backend_.Network().LastBindAddress, "127.0.0.1");
  auto outsider = Connect("10.0.0.5");
  EXPECT_FALSE(outsider->Connected());
  EXPECT_EQ(CountLines("<IP:10.0.0.5:1000 connection refused"), 1);
  Ask(*outsider, {0, 30, 1});
  EXPECT_TRUE(Forwarded().empty());
  auto insider = Connect("192.168.10.9");
  Ask(*insider, {0, 30, 1});
  EXPECT_EQ(Forwarded().size(), 1u);
}

TEST_F(ClientService, ABindAddressThatIsNoAddressIsReportedAndNotWidened) {
  StartIdle("IPBind=localhost:80\r\n");
  EXPECT_EQ(CountLines("!Err [Set] IPBind=localhost:80 is not an IP address"), 1);
  EXPECT_EQ(backend_.Network().LastBindAddress, "localhost:80") << "never all interfaces instead";
  EXPECT_EQ(CountLines("!Err TCP/IP server could not be opened"), 1);
}

TEST_F(ClientService, WithoutACacheEveryReadGoesToTheExchange) {
  StartIdle("MaxCache=0\r\n");
  EXPECT_EQ(form_->Cache(), nullptr);
  auto a = Connect();
  Ask(*a, {0, 30, 1});
  Answer({0, 30, 1, 7});
  Ask(*a, {0, 30, 1});
  EXPECT_EQ(Forwarded().size(), 2u);
}

// More clients than the queue holds ask for the port states while the
// stored ones are stale: one request goes to the exchange, the others
// wait for its answer outside the queue, and every client is answered and
// stays connected, with the cache (its answer serves them) and without it
// (the agent's own port-state poll does).
TEST_F(ClientService, ACrowdAskingTheSameIsAnsweredWithoutOverflowingTheQueue) {
  struct Case {
    const char* Settings;
    size_t MostFrames;  // on the line before everyone had the answer
  };
  const Case cases[] = {{"", 1}, {"MaxCache=0\r\n", 12}};
  const Bytes portStates{0, 0x16, 0}, answer{0, 22, 0, 5};
  const int crowd = TRequestQueue::kMaxEntries + 50;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Settings);
    StartIdle(k.Settings);
    std::vector<std::shared_ptr<VirtualClient>> clients;
    for (int i = 0; i < crowd; ++i) clients.push_back(Connect());
    for (auto& c : clients) Ask(*c, portStates);
    EXPECT_EQ(Forwarded(), std::vector<Bytes>{portStates});
    EXPECT_EQ(form_->WaitingRequests().Count(), crowd - 1);
    EXPECT_TRUE(form_->RequestQueue()->Empty());
    // Each frame on the line is answered, within the next tick, until the
    // crowd has its answers; a second's ticks at most.
    size_t answered = sentBefore_;
    for (int tick = 0; tick < 10 && !form_->WaitingRequests().Empty(); ++tick) {
      for (; answered < frames_.size(); answered = frames_.size()) Answer(answer);
      Advance(100);
    }
    for (; answered < frames_.size(); answered = frames_.size()) Answer(answer);
    int served = 0, connected = 0;
    for (auto& c : clients) {
      served += c->TakeReceived() == answer;
      connected += c->Connected();
    }
    EXPECT_EQ(served, crowd);
    EXPECT_EQ(connected, crowd) << "nobody dropped for a full queue";
    EXPECT_LE(Forwarded().size(), k.MostFrames);
    EXPECT_TRUE(form_->WaitingRequests().Empty());
    TearDown();
    SetUp();
  }
}

// A waiting client is one the agent owes an answer: it takes the place of
// the request it waited for when that one goes unanswered, a newer request
// of its own replaces it, and when the link fails its connection ends.
TEST_F(ClientService, AWaitingRequestIsOwedLikeAQueuedOne) {
  StartIdle("MaxCache=0\r\n");
  const Bytes read{0, 30, 1};
  auto leader = Connect();
  auto a = Connect();
  auto b = Connect();
  Ask(*leader, read);
  Ask(*a, read);
  Ask(*b, read);
  ASSERT_EQ(form_->WaitingRequests().Count(), 2);
  Ask(*b, {0, 30, 2});
  EXPECT_EQ(form_->WaitingRequests().Count(), 1) << "b's newer request replaced its waiting one";
  EXPECT_EQ(form_->RequestQueue()->Keys(), std::vector<std::string>{"T1002"});

  Advance(100 * form_->MaxTick);  // the exchange never answers the leader
  EXPECT_EQ(Forwarded(), std::vector<Bytes>{read});
  Advance(100);
  EXPECT_EQ(Forwarded(), (std::vector<Bytes>{read, {0, 30, 2}}));
  EXPECT_TRUE(form_->WaitingRequests().Empty());
  EXPECT_EQ(form_->RequestQueue()->Keys(), std::vector<std::string>{"T1001"})
      << "a took the unanswered leader's place";

  auto c = Connect();
  Ask(*c, read);  // waits behind a's
  ASSERT_EQ(form_->WaitingRequests().Count(), 1);
  form_->ClearRequestQueue();
  EXPECT_FALSE(c->Connected()) << "no answer is coming: told by the end of its connection";
  EXPECT_TRUE(form_->WaitingRequests().Empty());
}

// A read that had to be queued behind others is answered as soon as a
// fresh stored answer serves it, rather than when its turn on the line
// comes.
TEST_F(ClientService, AQueuedReadIsAnsweredOnceAFreshAnswerServesIt) {
  StartIdle();
  auto p = Connect();
  auto q = Connect();
  auto r = Connect();
  Ask(*p, {0, 30, 1});     // on the line
  Ask(*q, {0, 31, 1});     // queued
  Ask(*r, {0, 0x16, 0});   // nothing stored yet: queued too
  ASSERT_EQ(form_->RequestQueue()->Keys(), (std::vector<std::string>{"T1001", "T1002"}));
  const Bytes states{0, 22, 0, 9};
  form_->FData->FAnData.Keep(states.data(), static_cast<int>(states.size()), Application->Now(),
                             Application->MonotonicMs());
  Answer({0, 30, 1, 1});
  EXPECT_EQ(r->TakeReceived(), states);
  EXPECT_EQ(form_->RequestQueue()->Keys(), std::vector<std::string>{"T1001"});
  EXPECT_EQ(Forwarded(), std::vector<Bytes>{Bytes({0, 30, 1})});
}

// Client intake where the common cases say nothing: which requests the
// stored port states and short status answer, the lines such an answer
// writes under each switch, and the billing path at its edges (an empty
// list, a client past the newest record, the 201 records kept).
#include <regex>

#include "agent_fixture.h"

using Bytes = std::vector<uint8_t>;
using namespace std::string_literals;

namespace {

const Bytes kConfig = {0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// What KeepFreshStates stores as the port states and the short status; a local answer shows up as
// a copy of one of these.
const Bytes kStoredAn = {0, 22, 0, 1, 2, 3};
const Bytes kStoredSw = {0, 16, 1, 0};

// Each looping test calls Restart between cases, so every case meets a freshly started agent.
class IntakeEdges : public AgentFixture {
 protected:
  // The agent with its start answered: the line idle, nothing queued.
  void StartIdle(const std::string& settings = "") {
    // Lang=Eng fixes the language of the log texts matched below; the billing tests turn ReadUct
    // on afterwards through form_->ReadUct.
    WriteIni("[Set]\r\nLang=Eng\r\nReadUct=0\r\n" + settings);
    Start();
    // The four start requests are answered in order, each after a 100 ms tick; only then must the
    // link be idle with an empty queue.
    for (const Bytes& a : {kConfig, Bytes(8, 0), Bytes(145, 0), Bytes{0, 14, 0, 2, 0, 1}}) {
      Advance(100);
      Answer(a);
    }
    ASSERT_EQ(form_->FLinkState, lsIdle);
    ASSERT_TRUE(form_->RequestQueue()->Empty());
    sentBefore_ = frames_.size();
  }
  // Both stores take the current wall time and monotonic ms, so they are zero ms old and stay
  // fresh as long as no virtual time passes before the request.
  void KeepFreshStates() {
    form_->FData->FAnData.Keep(kStoredAn.data(), int(kStoredAn.size()), Application->Now(),
                               Application->MonotonicMs());
    form_->FData->FSwData.Keep(kStoredSw.data(), int(kStoredSw.size()), Application->Now(),
                               Application->MonotonicMs());
  }
  // Running the backend's pending work after the send means a local answer or a forward has
  // happened on return; the result is empty when the request went to the exchange.
  Bytes Ask(VirtualClient& c, const Bytes& request) {
    c.Send(request);
    backend_.RunPending();
    CollectFrames();
    return c.TakeReceived();
  }
  // Embedded zero bytes survive, so a billing reply compares against an s-suffixed literal whose
  // leading NUL counts.
  std::string AskText(VirtualClient& c, const Bytes& request) {
    const Bytes got = Ask(c, request);
    return std::string(got.begin(), got.end());
  }
  std::vector<Bytes> Forwarded() const {
    std::vector<Bytes> out;
    for (size_t i = sentBefore_; i < frames_.size(); ++i) out.push_back(frames_[i].Payload);
    return out;
  }
  void Restart() {
    TearDown();
    SetUp();
  }
  size_t sentBefore_ = 0;
};

}  // namespace

// Only a read of structure 22 takes the stored port states, only command 14
// the stored short status; whatever follows those bytes does not matter.
TEST_F(IntakeEdges, OnlyTheirOwnRequestsTakeTheStoredStates) {
  enum Path { kAn, kSw, kExchange };
  // {0,0x16} with nothing after it still takes the port states, while 0x16 alone, a write
  // {1,0x16,...}, 0x0F, or 0x0E in second place all go to the exchange unchanged.
  struct Case {
    Bytes Request;
    Path Taken;
  } cases[] = {
      {{0, 0x16}, kAn},
      {{0, 0x16, 0, 9}, kAn},
      {{0x0E}, kSw},
      {{0x0E, 1, 2}, kSw},
      {{0}, kExchange},
      {{0, 0x17, 0}, kExchange},
      {{1, 0x16, 0, 0}, kExchange},
      {{0x16}, kExchange},
      {{0x0F}, kExchange},
      {{2, 0x0E}, kExchange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Request));
    StartIdle();
    // Neither poll runs before the request, so the timer checks below show what the request alone
    // switched on.
    ASSERT_FALSE(form_->TimerAN.Enabled() || form_->TimerSW.Enabled());
    KeepFreshStates();
    auto client = Connect();
    const Bytes got = Ask(*client, c.Request);
    EXPECT_EQ(got, c.Taken == kAn ? kStoredAn : c.Taken == kSw ? kStoredSw : Bytes{});
    EXPECT_EQ(Forwarded(),
              c.Taken == kExchange ? std::vector<Bytes>{c.Request} : std::vector<Bytes>{});
    EXPECT_EQ(form_->TimerAN.Enabled(), c.Taken == kAn) << "only its own request keeps a poll on";
    EXPECT_EQ(form_->TimerSW.Enabled(), c.Taken == kSw);
    Restart();
  }
}

TEST_F(IntakeEdges, AnEmptyStoredAnswerIsNeverServedHoweverFresh) {
  for (const Bytes& request : {Bytes{0, 0x16, 0}, Bytes{0x0E}}) {
    SCOPED_TRACE(int(request[0]));
    StartIdle();
    // A zero-length answer kept with the current time: the request must still be forwarded and its
    // poll still started.
    form_->FData->FAnData.Keep(nullptr, 0, Application->Now(), Application->MonotonicMs());
    form_->FData->FSwData.Keep(nullptr, 0, Application->Now(), Application->MonotonicMs());
    auto client = Connect();
    EXPECT_TRUE(Ask(*client, request).empty());
    EXPECT_EQ(Forwarded(), std::vector<Bytes>{request});
    EXPECT_TRUE((request[0] == 0x0E ? form_->TimerSW : form_->TimerAN).Enabled());
    Restart();
  }
}

TEST_F(IntakeEdges, ALocalAnswerIsLoggedUnderEachOfItsSwitches) {
  struct Case {
    Bytes Request;
    const char* Switches;
    std::vector<std::string> Lines;
  } cases[] = {
      {{0, 0x16, 0}, "Com_In=1\r\nTCP/IP_Out=0\r\n", {"<CCH Port states"}},
      {{0, 0x16, 0}, "Com_In=0\r\nTCP/IP_Out=1\r\n", {">IP:127.0.0.1:H Port states"}},
      {{0x0E},
       "Com_In=1\r\nTCP/IP_Out=1\r\n",
       {"<CCH Short status", ">IP:127.0.0.1:H Short status"}},
      {{0x0E}, "Com_In=0\r\nTCP/IP_Out=0\r\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Switches);
    // TCP/IP_In=0 keeps the incoming request out of the log, so only the lines the local answer
    // writes remain, one for each switch that is on.
    StartIdle(std::string("[Log]\r\nTCP/IP_In=0\r\n") + c.Switches);
    KeepFreshStates();
    const size_t before = LogLines().size();
    auto client = Connect();
    ASSERT_FALSE(Ask(*client, c.Request).empty());
    std::vector<std::string> lines;
    // The socket handle counts on across the restarts: H stands for it.
    for (size_t i = before; i < LogLines().size(); ++i)
      lines.push_back(std::regex_replace(LogLines()[i].substr(12), std::regex(":[0-9]+ "), ":H "));
    EXPECT_EQ(lines, c.Lines);
    Restart();
  }
}

// On an empty list, 0x05 and two 0x04 each get a lone 0x00, and the later r0 shows the cursor
// stayed put.
TEST_F(IntakeEdges, AnEmptyListAnswersNoRecordAndTheFirstRecordStillReachesTheClient) {
  StartIdle("SendUct=1\r\n");
  form_->ReadUct = true;
  auto client = Connect();
  EXPECT_EQ(AskText(*client, {5}), "\0"s);
  EXPECT_EQ(AskText(*client, {4}), "\0"s);
  EXPECT_EQ(AskText(*client, {4}), "\0"s);
  form_->FBillingList.Add("r0");
  EXPECT_EQ(AskText(*client, {4}), "\0r0"s) << "asking past the end moved nothing";
  EXPECT_TRUE(Forwarded().empty());
}

TEST_F(IntakeEdges, PastTheNewestRecordTheRepeatStillGivesTheLastOneSent) {
  StartIdle("SendUct=1\r\n[Log]\r\nTCP/IP_Out=1\r\n");
  form_->ReadUct = true;
  form_->FBillingList.Add("r0");
  form_->FBillingList.Add("r1");
  auto client = Connect();
  // After r0 and r1 the cursor is past the newest: 0x04 then gives a lone unlogged 0x00, but 0x05
  // repeats r1, which is thereby logged a second time.
  EXPECT_EQ(AskText(*client, {4, 7, 7}), "\0r0"s) << "the first byte decides";
  EXPECT_EQ(AskText(*client, {4}), "\0r1"s);
  const int logged = CountLines(">IP:");
  EXPECT_EQ(AskText(*client, {4}), "\0"s);
  EXPECT_EQ(CountLines(">IP:"), logged) << "the lone 0x00 is not logged";
  EXPECT_EQ(AskText(*client, {5}), "\0r1"s);
  EXPECT_EQ(CountLines(">IP:127.0.0.1:1000 r1"), 2);
}

// Adding r0 twice leaves FBillingEnd at 1; r1 to r249 then bring it to 250, and keeping 201 makes
// FBillingFirst 250 - 201 = 49, where a new client starts.
TEST_F(IntakeEdges, TheListKeepsThe201NewestAndARepeatedTextOnce) {
  StartIdle("SendUct=1\r\n");
  form_->ReadUct = true;
  TBillingList& list = form_->FBillingList;
  list.Add("r0");
  list.Add("r0");
  EXPECT_EQ(list.FBillingEnd, 1) << "the same text again is not added";
  for (int i = 1; i < 250; ++i) list.Add("r" + std::to_string(i));
  EXPECT_EQ(list.FBillingFirst, 49);
  EXPECT_EQ(list.FBillingEnd, 250);
  EXPECT_EQ(list.Count(), 201);
  auto client = Connect();
  EXPECT_EQ(AskText(*client, {4}), "\0r49"s) << "a new client starts at the oldest held";
  EXPECT_EQ(AskText(*client, {5}), "\0r49"s);
}

// With SendUct off no billing request reaches the exchange, whatever ReadUct
// says; with it on and ReadUct off they are the exchange's to answer.
TEST_F(IntakeEdges, SendUctDecidesBeforeReadUct) {
  struct Case {
    const char* Settings;
    bool Forwarded;
  } cases[] = {{"SendUct=0\r\n", false}, {"SendUct=1\r\n", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Settings);
    // With SendUct=0 the agent answers {4} itself with a lone 0x00; with SendUct=1 it forwards {4}
    // and nothing comes back at once.
    StartIdle(c.Settings);  // ReadUct=0
    auto client = Connect();
    const Bytes got = Ask(*client, {4});
    EXPECT_EQ(got, c.Forwarded ? Bytes{} : Bytes{0});
    EXPECT_EQ(Forwarded(), c.Forwarded ? std::vector<Bytes>{Bytes{4}} : std::vector<Bytes>{});
    Restart();
  }
}

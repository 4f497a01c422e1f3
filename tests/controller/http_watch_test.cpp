// The agent watched over HTTP on virtual time: its settings, the pages it
// serves and what it refuses, every counter of /metrics against a scripted
// run, and the status page's texts and escaping.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "../mail/fake_k9.h"

#include "agent_fixture.h"
#include "dialogs/version_text.h"
#include "prometheus_parser.h"

using Bytes = std::vector<uint8_t>;

namespace {

// The port every test writes as [Http] Port=8080; Get and Serving use it.
constexpr int kHttpPort = 8080;
const Bytes kConfig = {0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kMailboxList = {0, 14, 0, 2, 1, 0, 0, 3, 10, 5, 0};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The exchange in the test: it answers every frame the agent writes at the
// next step of time unless silenced, and tallies what it did.
struct StandInExchange {
  // While true, Run counts each new frame as unanswered and sends nothing back, which is how a
  // failed line is made.
  bool Silent = false;
  // Billing records waiting; the first is dropped by the next 4 once given
  // (5 gives it again).
  std::deque<std::string> BillingRecords;
  // True once the front record has been given, so the next request 4 drops it; request 5 leaves it
  // and gives it again.
  bool FrontGiven = false;
  // A message waiting in slot 0 for the next status poll.
  std::string SlotMessage;
  // Tallies compared with the agent's counters in MetricsCountWhatTheScriptedRunDid.
  int Answered = 0, Unanswered = 0, RecordsGiven = 0;

  // A record reply is a 0 byte followed by the text; each one given is counted, including records
  // asked for again.
  Bytes Record(const std::string& text) {
    ++RecordsGiven;
    Bytes answer{0};
    answer.insert(answer.end(), text.begin(), text.end());
    return answer;
  }
  // Picks the reply by the first byte. With BillingRecords {"r1"}: a first 4 pops nothing and
  // gives r1; a second 4 pops r1, finds the list empty and gives {0}; a 5 in its place would give
  // r1 again.
  Bytes AnswerTo(const Bytes& request) {
    if (request.empty()) return {0};
    switch (request[0]) {
      case 13: return kConfig;
      case 2: return Bytes(8, 0);
      case 4:
        if (FrontGiven && !BillingRecords.empty()) BillingRecords.pop_front();
        [[fallthrough]];
      case 5:
        FrontGiven = !BillingRecords.empty();
        return FrontGiven ? Record(BillingRecords.front()) : Bytes{0};
      case 0:
        if (request.size() >= 2 && request[1] == 40) return Bytes(145, 0);
        if (request.size() >= 2 && request[1] == 14) return kMailboxList;
        // A slot poll {0, 1, n} gets 0, 1, n, then 'I' and the waiting message, or a zero byte
        // when none waits; the message is cleared, so it is given once.
        if (request.size() >= 3 && request[1] == 1) {
          std::string slot = std::string{0, 1, char(request[2]), SlotMessage.empty() ? '\0' : 'I'} + SlotMessage;
          SlotMessage.clear();
          return Bytes(slot.begin(), slot.end());
        }
        // Any other request starting with 0 gets 0, its second byte, 7, 7; a forwarded {0, 30, 1}
        // therefore gets four bytes back.
        return {0, request.size() > 1 ? request[1] : uint8_t{0}, 7, 7};
      default: return {0};
    }
  }
};

class HttpWatch : public AgentFixture {
 protected:
  void SetUp() override {
    AgentFixture::SetUp();
    // The mail gateway is built on FakeK9's functions, so mails and traps reach the fake library
    // and not a real one.
    makeMail_ = [](TMailHooks hooks) { return std::make_unique<TMail602>(FakeK9::Functions(), hooks); };
  }

  // An empty optional is what a refused address gets, as OnlyAllowedAddressesAreServed relies on.
  std::optional<THttpResponse> Get(const std::string& path, const std::string& from = "127.0.0.1",
                                   const std::string& method = "GET") {
    return backend_.Http().Request(kHttpPort, path, from, method);
  }
  ParsedMetrics Scrape() {
    auto response = Get("/metrics");
    EXPECT_TRUE(response && response->Status == 200);
    ParsedMetrics metrics = ParsePrometheusText(response ? response->Body : "");
    EXPECT_EQ(metrics.Error, "") << (response ? response->Body : "");
    return metrics;
  }

  // Time passes in steps of the polling tick; the exchange answers each
  // new frame at once unless silenced.
  void Run(int64_t ms) {
    // Steps of 100 ms; a length that is not a multiple of 100 rounds up, so Run(250) takes three
    // steps.
    for (int64_t t = 0; t < ms; t += 100) {
      const size_t before = frames_.size();
      Advance(100);
      // Only frames written during this step are answered or counted, each once.
      for (size_t i = before; i < frames_.size(); ++i) {
        if (exchange_.Silent) {
          ++exchange_.Unanswered;
          continue;
        }
        ++exchange_.Answered;
        // The answer carries the frame's own number, so the agent pairs it with its request.
        AnswerAs(frames_[i].Number, exchange_.AnswerTo(frames_[i].Payload));
      }
    }
  }
  // RunPending lets the agent read the client's bytes before three ticks give the exchange time to
  // answer.
  void Ask(VirtualClient& c, const Bytes& request) {
    c.Send(request);
    backend_.RunPending();
    Run(300);
  }
  // Frames the agent wrote again with the number and payload of the one before.
  int Repeats() const {
    // Counts neighbouring frames with equal number and payload; the metrics test expects
    // vesta_frames_retransmitted_total to match.
    int n = 0;
    for (size_t i = 1; i < frames_.size(); ++i)
      n += frames_[i].Number == frames_[i - 1].Number && frames_[i].Payload == frames_[i - 1].Payload;
    return n;
  }
  void DeliverCorruptFrame() {
    Bytes frame = EncodeFrame(99, kConfig.data(), static_cast<int>(kConfig.size()));
    // Changing one byte after encoding makes the frame fail its check, which the metrics test
    // expects as exactly one CRC error.
    frame[6] ^= 0x55;
    line_->DeliverToAgent(frame);
    backend_.RunPending();
  }

  StandInExchange exchange_;
  FakeK9 k9_;
};

}  // namespace

TEST_F(HttpWatch, SettingsDecideWhetherAndWhereTheAgentServes) {
  struct Case {
    std::string Settings;
    bool Serving;
    std::string Bind;
    std::string Line;
  };
  const Case cases[] = {
      {"", false, "", ""},
      {"[Http]\r\nPort=0\r\n", false, "", ""},
      {"[Http]\r\nPort=8080\r\n", true, "127.0.0.1", "-OK- HTTP: status page at http://127.0.0.1:8080/"},
      {"[Http]\r\nPort=8080\r\nBind=::1\r\n", true, "::1", "-OK- HTTP: status page at http://[::1]:8080/"},
      {"[Http]\r\nPort=8080\r\nBind=localhost\r\n", false, "",
       "!Err [Http] Bind=localhost is not an IP address; the status page and metrics are off"},
      {"[Http]\r\nPort=70000\r\n", false, "", "!Err Settings file: [Http] Port=70000 is out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Settings);
    // Each case starts a fresh agent, and LastBindAddress is cleared so an empty Bind proves this
    // start bound nothing.
    StopAndForget();
    backend_.Http().LastBindAddress.clear();
    WriteIni(c.Settings);
    Start();
    EXPECT_EQ(backend_.Http().Serving(kHttpPort), c.Serving);
    EXPECT_EQ(backend_.Http().LastBindAddress, c.Bind);
    if (!c.Line.empty()) {
      // On failure the last log line is printed to show what was written instead.
      EXPECT_EQ(CountLines(c.Line), 1) << form_->ListBox1->Items().back();
    }
  }
}

TEST_F(HttpWatch, ATakenPortIsSaidOnceAndTheAgentRunsOn) {
  backend_.Http().TakenPorts = {kHttpPort};
  WriteIni("[Http]\r\nPort=8080\r\n");
  Start();
  Run(1000);
  EXPECT_EQ(CountLines("!Err HTTP: cannot listen at http://127.0.0.1:8080/ (Address already in use)"), 1);
  EXPECT_FALSE(backend_.Http().Serving(kHttpPort));
  // 1000 ms is ten ticks; at least four answered frames shows the agent kept polling without its
  // HTTP server.
  EXPECT_GE(exchange_.Answered, 4) << "polling goes on";
}

TEST_F(HttpWatch, OnlyAllowedAddressesAreServed) {
  struct Case {
    std::string Allow, From;
    bool Served;
  };
  // An empty Allow serves any address; a list is comma-separated and may hold IPv4 ranges and IPv6
  // addresses.
  const Case cases[] = {{"", "10.1.2.3", true},
                        {"127.0.0.1", "127.0.0.1", true},
                        {"127.0.0.1", "10.1.2.3", false},
                        {"10.0.0.0/8, ::1", "10.1.2.3", true},
                        {"10.0.0.0/8, ::1", "192.168.1.1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Allow + " / " + c.From);
    StopAndForget();
    WriteIni("[Http]\r\nPort=8080\r\nBind=0.0.0.0\r\nAllow=" + c.Allow + "\r\n");
    Start();
    EXPECT_EQ(Get("/health", c.From).has_value(), c.Served);
  }
}

TEST_F(HttpWatch, PagesAnswerGetOnlyAndNothingServedChangesTheAgent) {
  WriteIni("[Http]\r\nPort=8080\r\n");
  Start();
  Run(1000);
  // Log, queue keys and frame count are taken before the requests, so any change made by serving a
  // page shows below.
  const auto logBefore = LogLines();
  const auto keysBefore = form_->RequestQueue()->Keys();
  const size_t framesBefore = frames_.size();
  struct Case {
    std::string Method, Path;
    int Status;
    std::string ContentType;
  };
  const Case cases[] = {
      {"GET", "/metrics", 200, "text/plain; version=0.0.4; charset=utf-8"},
      {"GET", "/", 200, "text/html; charset=utf-8"},
      {"GET", "/health", 200, "text/plain; charset=utf-8"},
      {"GET", "/nothing", 404, "text/plain; charset=utf-8"},
      {"GET", "/metrics/", 404, "text/plain; charset=utf-8"},
      {"POST", "/", 405, "text/plain; charset=utf-8"},
      {"PUT", "/metrics", 405, "text/plain; charset=utf-8"},
      {"DELETE", "/health", 405, "text/plain; charset=utf-8"},
  };
  for (const auto& c : cases) {
    auto response = Get(c.Path, "127.0.0.1", c.Method);
    ASSERT_TRUE(response) << c.Path;
    EXPECT_EQ(response->Status, c.Status) << c.Method << " " << c.Path;
    EXPECT_EQ(response->ContentType, c.ContentType) << c.Method << " " << c.Path;
  }
  EXPECT_EQ(LogLines(), logBefore);
  EXPECT_EQ(form_->RequestQueue()->Keys(), keysBefore);
  // Frames written since are gathered before their count is compared.
  CollectFrames();
  EXPECT_EQ(frames_.size(), framesBefore);
}

TEST_F(HttpWatch, HealthFollowsTheLine) {
  WriteIni("[Http]\r\nPort=8080\r\n[Timer]\r\nMaxErrorTick=30\r\n");
  Start();
  Run(1000);
  EXPECT_EQ(Get("/health")->Status, 200);
  exchange_.Silent = true;
  // Seven silent seconds with MaxErrorTick=30 give exactly one link-failed line.
  Run(7000);
  ASSERT_EQ(CountLines("!Err " + form_->Text(txLinkFailed)), 1);
  EXPECT_EQ(Get("/health")->Status, 503) << "failed during the pause";
  Run(3000);
  EXPECT_EQ(Get("/health")->Status, 503) << "and after it, until the exchange answers";
  exchange_.Silent = false;
  Run(2000);
  EXPECT_EQ(Get("/health")->Status, 200);
}

TEST_F(HttpWatch, AServerWithoutItsSerialPortIsNotHealthy) {
  WriteIni("[Set]\r\nPort=/dev/nothing-here:19200,N,8,1\r\n[Http]\r\nPort=8080\r\n");
  Start();
  EXPECT_EQ(Get("/health")->Status, 503);
  EXPECT_EQ(Scrape().Value("vesta_link_up"), 0);
}

// The whole /metrics output read strictly, and every counter and gauge
// against what the scripted run did.
TEST_F(HttpWatch, MetricsCountWhatTheScriptedRunDid) {
  const std::filesystem::path billingDir = std::filesystem::path(IniPath()).parent_path() / "billing";
  std::filesystem::create_directories(billingDir);
  WriteIni("[Set]\r\nSendUct=1\r\nIPAllow=127.0.0.1\r\nUctFile=" + (billingDir / "DATA.NEW").string() +
           "\r\n[Timer]\r\nMaxErrorTick=20\r\nTrapInterval=1000\r\nMSGInterval=600000\r\n"
           "URInterval=500\r\nURIntervalBezDat=500\r\n"
           "[Trapy]\r\nAdresaPrijemce=noc@example.cz\r\nTypAdresyPrijemce=I\r\n[Http]\r\nPort=8080\r\n");
  exchange_.BillingRecords = {"2026-12-11 07:58:12;203;OUT;0222333444;75"};
  exchange_.SlotMessage = "operator@example.cz\nPort alarm\nPort 3 is down";
  Start();
  Run(3000);

  // Clients: one allowed, one refused; a forwarded request, the same from
  // the cache, a billing record from the list and the stored port states.
  auto client = Connect();
  auto stranger = Connect("10.9.9.9");
  // The same request twice: the first is forwarded (a cache miss), the second comes from the cache
  // (a hit).
  Ask(*client, {0, 30, 1});
  Ask(*client, {0, 30, 1});
  Ask(*client, {4});
  const Bytes states = {0, 22, 0, 1, 2, 3};
  // Port states kept with the current times, so {0, 0x16} is answered from the stored state and
  // not forwarded.
  form_->FData->FAnData.Keep(states.data(), int(states.size()), Application->Now(), Application->MonotonicMs());
  Ask(*client, {0, 0x16});
  // 4 + 4 for the forwarded and cached replies, 1 + 41 for the billing reply (a 0 byte and the
  // 41-character record), 6 for the stored states.
  EXPECT_EQ(client->TakeReceived().size(), 4u + 4u + 1u + 41u + 6u);

  DeliverCorruptFrame();

  // The billing file's folder goes away for a while: the record is asked
  // for again until it can be written.
  std::filesystem::remove_all(billingDir);
  exchange_.BillingRecords.push_back("2026-12-11 08:00:01;201;IN;0601234567;31");
  const int givenBefore = exchange_.RecordsGiven;
  Run(2500);
  // Records given again while the folder was gone are the failed appends the metrics must count.
  const int failedAppends = exchange_.RecordsGiven - givenBefore;
  ASSERT_GE(failedAppends, 1);
  std::filesystem::create_directories(billingDir);
  Run(2500);

  // The exchange falls silent: a client's request is dropped with it, the
  // line fails (failure trap taken), then comes back (recovery trap refused).
  exchange_.Silent = true;
  Run(1500);
  // Queued behind the agent's own request, which goes out again and again.
  auto late = Connect();
  late->Send({0, 31, 1});
  backend_.RunPending();
  Run(6500);
  ASSERT_EQ(CountLines("!Err " + form_->Text(txLinkFailed)), 1);
  // Traps go out on the mail thread: each result is in before the next.
  ASSERT_TRUE(MailResultsIn());
  // From here the fake library returns 5 for sends; the expectations count that as the refused
  // recovery trap.
  k9_.SendResult = 5;
  exchange_.Silent = false;
  Run(3000);
  ASSERT_EQ(CountLines("-OK- " + form_->Text(txLinkRestored)), 1);
  ASSERT_TRUE(MailResultsIn());

  // Frames are gathered after the scrape, so frames_ holds every frame the counters saw.
  const ParsedMetrics m = Scrape();
  CollectFrames();
  struct Expected {
    std::string Family, Labels;
    double Value;
  };
  // Values taken from the exchange's tallies and the fixture's state change with timing; the
  // others are fixed by the script.
  const Expected expected[] = {
      {"vesta_link_up", "", 1},
      {"vesta_link_failures_total", "", 1},
      {"vesta_link_recoveries_total", "", 1},
      {"vesta_frames_sent_total", "", double(frames_.size())},
      {"vesta_frames_retransmitted_total", "", double(Repeats())},
      {"vesta_frames_received_total", "", double(exchange_.Answered)},
      {"vesta_frames_crc_errors_total", "", 1},
      {"vesta_link_timeouts_total", "", double(exchange_.Unanswered)},
      {"vesta_queue_length", "", double(form_->RequestQueue()->Count())},
      {"vesta_queue_dropped_total", "reason=\"queue_full\"", 0},
      {"vesta_queue_dropped_total", "reason=\"link_down\"", 1},
      {"vesta_queue_dropped_total", "reason=\"queue_restart\"", 0},
      {"vesta_pending_requests", "", double(form_->PendingRequests()->Count())},
      {"vesta_clients_connected", "", 1},
      {"vesta_clients_accepted_total", "", 2},
      {"vesta_clients_refused_total", "reason=\"not_allowed\"", 1},
      {"vesta_clients_refused_total", "reason=\"too_many_clients\"", 0},
      {"vesta_clients_refused_total", "reason=\"too_many_from_address\"", 0},
      {"vesta_clients_refused_total", "reason=\"no_descriptors\"", 0},
      {"vesta_client_requests_total", "answer=\"stored_state\"", 1},
      {"vesta_client_requests_total", "answer=\"billing_list\"", 1},
      {"vesta_client_requests_total", "answer=\"cache\"", 1},
      {"vesta_client_requests_total", "answer=\"forwarded\"", 2},
      {"vesta_cache_entries", "", double(form_->Cache()->Count())},
      {"vesta_cache_hits_total", "", 1},
      {"vesta_cache_misses_total", "", 2},
      {"vesta_billing_records_total", "", 2},
      {"vesta_billing_write_failures_total", "", double(failedAppends)},
      {"vesta_mail_gateway_up", "", 1},
      {"vesta_mails_sent_total", "", 1},
      {"vesta_mails_refused_total", "", 0},
      {"vesta_traps_sent_total", "", 1},
      {"vesta_traps_refused_total", "", 1},
      {"vesta_desk_session", "", 0},
      {"vesta_build_info", "version=\"" + AgentVersionText() + "\"", 1},
  };
  for (const auto& e : expected) EXPECT_EQ(m.Value(e.Family, e.Labels), e.Value) << e.Family << "{" << e.Labels << "}";
  EXPECT_EQ(k9_.Count("send"), 3) << "one mail and two traps went to the library";
  EXPECT_FALSE(stranger->Connected());
  EXPECT_FALSE(late->Connected());
  // Every family is one of those checked, prefixed, and described.
  std::set<std::string> checked;
  for (const auto& e : expected) checked.insert(e.Family);
  // Added by hand because its value is checked in TheProcessStartTimeIsInSecondsSinceTheEpoch.
  checked.insert("vesta_process_start_time_seconds");
  for (const auto& [name, family] : m.Families) {
    EXPECT_TRUE(checked.count(name)) << name << " is not checked";
    EXPECT_FALSE(family.Help.empty()) << name;
  }
  // Equal sizes mean no family went unchecked and none expected was missing.
  EXPECT_EQ(m.Families.size(), checked.size());
}

TEST_F(HttpWatch, CountersNeverGoBackAndMailCountersShowOnlyWhileTheGatewayRuns) {
  // A failing library start keeps the gateway down, so the mail families must be absent from the
  // first scrape.
  k9_.InitResult = 3;
  WriteIni("[Http]\r\nPort=8080\r\n[Timer]\r\nMaxErrorTick=20\r\n");
  Start();
  ParsedMetrics before = Scrape();
  EXPECT_EQ(before.Value("vesta_mail_gateway_up"), 0);
  for (const char* family : {"vesta_mails_sent_total", "vesta_traps_refused_total"}) EXPECT_FALSE(before.Has(family));
  for (int round = 0; round < 6; ++round) {
    // Rounds alternate answered and silent, so failures and recoveries both move while every
    // counter is compared with the scrape before.
    exchange_.Silent = round % 2 == 1;
    Run(4000);
    const ParsedMetrics now = Scrape();
    for (const auto& [name, family] : now.Families) {
      if (family.Type != "counter") continue;
      for (const auto& [labels, value] : family.Samples)
        EXPECT_GE(value, before.Value(name, labels)) << name << "{" << labels << "} in round " << round;
    }
    before = now;
  }
  EXPECT_GE(before.Value("vesta_link_failures_total"), 1);
}

TEST_F(HttpWatch, TheProcessStartTimeIsInSecondsSinceTheEpoch) {
  // The virtual clock starts at 2026-12-11 08:00:00 local time.
  const char* zone = std::getenv("TZ");
  const std::string saved = zone ? zone : "";
  // UTC0 makes local time equal to UTC for the first scrape.
  setenv("TZ", "UTC0", 1);
  tzset();
  WriteIni("[Http]\r\nPort=8080\r\n");
  Start();
  Run(5000);
  EXPECT_EQ(Scrape().Value("vesta_process_start_time_seconds"), 1796976000.0);
  // CET-1 is one hour east of UTC, so the same local start time lies 3600 seconds earlier since
  // the epoch.
  setenv("TZ", "CET-1", 1);
  tzset();
  EXPECT_EQ(Scrape().Value("vesta_process_start_time_seconds"), 1796976000.0 - 3600);
  // The previous TZ is restored, or removed if there was none.
  if (zone) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST_F(HttpWatch, TheStatusPageShowsTheAgentAndEscapesWhatTheExchangeAndClientsSent) {
  WriteIni("[Set]\r\nUctFile=" + (std::filesystem::path(IniPath()).parent_path() / "DATA.NEW").string() +
           "\r\n[Http]\r\nPort=8080\r\n");
  exchange_.BillingRecords = {"<script>alert('billing')</script>;201;IN"};
  Start();
  Run(3000);
  auto client = Connect();
  // Raw "<script>" bytes from a client, which the page must show escaped.
  Ask(*client, {'<', 's', 'c', 'r', 'i', 'p', 't', '>'});
  const std::string page = Get("/")->Body;
  EXPECT_FALSE(Has(page, "<script")) << page;
  EXPECT_TRUE(Has(page, "&lt;script&gt;alert(&#39;billing&#39;)&lt;/script&gt;;201;IN"));
  EXPECT_GE(CountLines("<script>alert('billing')</script>"), 1) << "the record is in the log too";
  for (const char* shown : {"<span class=\"state up\">up</span>", "COM2:19200,N,8,1 (/dev/ttyS1)", "<td>127.0.0.1</td>",
                            "<td>1</td></tr>", "<span class=\"tag ok\">-OK-</span>", "Version "})
    EXPECT_TRUE(Has(page, shown)) << shown;
  // At most the last 100 lines of the event log.
  for (int i = 0; i < 150; ++i) form_->LogEvent("<LOC", "line " + std::to_string(i));
  const std::string full = Get("/")->Body;
  EXPECT_TRUE(Has(full, "line 149\n"));
  EXPECT_TRUE(Has(full, "line 50\n"));
  EXPECT_FALSE(Has(full, "line 49\n"));
}

TEST_F(HttpWatch, TheStatusPageSpeaksTheChosenLanguage) {
  std::filesystem::copy_file(std::string(VESTA_SOURCE_DIR) + "/lang/VAgent.De",
                             std::filesystem::path(IniPath()).parent_path() / "VAgent.De");
  WriteIni("[Set]\r\nLang=De\r\n[Http]\r\nPort=8080\r\n");
  Start();
  const std::string page = Get("/")->Body;
  for (const char* word : {"Leitung", "Ereignisprotokoll", "Verbundene Clients", "in Betrieb", "läuft"})
    EXPECT_TRUE(Has(page, word)) << word;
}

TEST_F(HttpWatch, TheStatusPageListsTheFirst100ClientsAndCountsTheRest) {
  WriteIni("[Http]\r\nPort=8080\r\n");
  Start();
  std::vector<std::shared_ptr<VirtualClient>> clients;
  for (int i = 0; i < 105; ++i) clients.push_back(Connect("10.0.0." + std::to_string(i + 1)));
  const std::string page = Get("/")->Body;
  EXPECT_TRUE(Has(page, "Clients connected (105)</h2>"));
  EXPECT_TRUE(Has(page, "<td>10.0.0.100</td>"));
  EXPECT_FALSE(Has(page, "<td>10.0.0.101</td>"));
  EXPECT_TRUE(Has(page, "<tr><td colspan=\"3\">+ 5</td></tr>"));
}

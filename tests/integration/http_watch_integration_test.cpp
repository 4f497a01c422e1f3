// The real agent watched over HTTP on 127.0.0.1 against the simulated
// exchange: /health and /metrics follow the line through a silence of the
// exchange, and the status page, loaded in headless Chromium, shows it.
// Screenshots go to VESTA_SCREENS_DIR when it is set.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "agent_harness.h"
#include "prometheus_parser.h"

namespace {

// A billing record holding markup, as an exchange could send it.
constexpr const char* kScriptRecord = "<script>document.title='owned'</script>;201;IN;0601234567;31";

// Status 0 stands for no usable answer (no connection, or no status line and blank line before the
// deadline); Body holds only the bytes that Content-Length announced.
struct HttpAnswer {
  int Status = 0;
  std::string Body;
};

// One GET over a new connection; Status 0 when nothing answered.
HttpAnswer HttpGet(int port, const std::string& path) {
  TcpClient client(port);
  if (!client.Connected()) return {};
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  client.Send(std::vector<uint8_t>(request.begin(), request.end()));
  // Read until the body its Content-Length announces is in: the server may
  // keep the connection open.
  std::string response;
  // headersEnd stays npos until the blank line after the headers has arrived, and then marks where
  // it starts.
  size_t headersEnd = std::string::npos, length = 0;
  for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
    // Each pass waits up to 50 ms for up to 1 MiB, so a slow server still gets many passes before
    // the 5 s deadline.
    const std::vector<uint8_t> bytes = client.Receive(1 << 20, 50ms);
    response.append(bytes.begin(), bytes.end());
    headersEnd = response.find("\r\n\r\n");
    if (headersEnd == std::string::npos) continue;
    const size_t at = response.find("Content-Length: ");
    // 16 is the length of "Content-Length: ", so stoul reads the digits after it. A match past
    // headersEnd is in the body and counts as no header, so length 0 ends the wait once the
    // headers are in. Example: headersEnd 100 and length 20 stop the loop at 124 bytes received.
    // The match is exact, so only this spelling of the header counts.
    length = at < headersEnd ? std::stoul(response.substr(at + 16)) : 0;
    if (response.size() >= headersEnd + 4 + length) break;
  }
  // rfind at position 0 tests whether the response starts with the status line.
  if (response.rfind("HTTP/1.1 ", 0) != 0 || headersEnd == std::string::npos) return {};
  // Offset 9 is just past "HTTP/1.1 ", so atoi reads the code: "HTTP/1.1 503 Service Unavailable"
  // gives 503. If the deadline cut the body short, substr returns what arrived.
  return {std::atoi(response.c_str() + 9), response.substr(headersEnd + 4, length)};
}

// Polls every 100 ms and checks once more after the deadline, so the condition runs at least once
// even with a zero limit.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return condition();
}

// The first of the two paths that is executable; an empty string tells the callers that Chromium
// is not installed.
std::string ChromiumPath() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

class HttpWatchIntegration : public AgentIntegration {
 protected:
  void SetUp() override {
    AgentIntegration::SetUp();
    // A fresh port for each test, chosen before StartWatchedAgent writes it into the settings.
    httpPort_ = FreeTcpPort();
  }

  // The exchange with a billing record holding markup, the agent with its
  // HTTP service on, the line up and the record in.
  void StartWatchedAgent() {
    // The scenario gives the exchange exactly one billing record, the one with markup.
    std::ofstream(Path("scenario")) << "[Billing]\nRecord1=" << kScriptRecord << "\n";
    const std::string line = StartExchange({"--scenario", Path("scenario")});
    ASSERT_FALSE(line.empty());
    // The [Http] Port entry is what turns the HTTP service on; the billing file goes into the test
    // directory.
    WriteSettings(line + ":19200,N,8,1",
                  "[Timer]\r\nMaxTick=3\r\nMaxError=3\r\nMaxErrorTick=50\r\n[Http]\r\nPort=" +
                      std::to_string(httpPort_) + "\r\n",
                  "UctFile=" + Path("DATA.NEW") + "\r\n");
    StartAgent();
    ASSERT_TRUE(AgentLogs("-OK- HTTP: status page at http://127.0.0.1:" + std::to_string(httpPort_) + "/"))
        << AgentOutput();
    // This log line shows that the markup record came over the line, so the page has a record to
    // show.
    ASSERT_TRUE(AgentLogs("<COM <script>document.title")) << AgentOutput();
  }
  // Each call makes a fresh GET. A failed status or parse is recorded as a test failure, but
  // whatever was parsed is still returned.
  ParsedMetrics Metrics() {
    const HttpAnswer answer = HttpGet(httpPort_, "/metrics");
    EXPECT_EQ(answer.Status, 200);
    ParsedMetrics metrics = ParsePrometheusText(answer.Body);
    EXPECT_EQ(metrics.Error, "");
    return metrics;
  }
  bool HealthIs(int status) {
    // Waits up to 10 s, because /health follows the line state only after the agent has noticed
    // the change.
    return WaitUntil([&] { return HttpGet(httpPort_, "/health").Status == status; }, 10s);
  }

  // The page as headless Chromium builds it (its DOM), with a screenshot
  // beside it; empty when Chromium did not run.
  std::string BrowserDom(const std::string& screenshotName) {
    const std::string url = "http://127.0.0.1:" + std::to_string(httpPort_) + "/";
    // A profile directory per screenshot name, so that separate runs share no browser state.
    const std::string profile = Path(("chromium-" + screenshotName).c_str());
    // VESTA_SCREENS_DIR when it is set; otherwise the screenshots stay in the test directory.
    const std::string screens = std::getenv("VESTA_SCREENS_DIR") ? std::getenv("VESTA_SCREENS_DIR") : dir_.string();
    const std::string screenshot = screens + "/" + screenshotName + ".png";
    fs::create_directories(profile);
    std::vector<std::string> common{ChromiumPath(), "--headless", "--no-sandbox", "--disable-gpu",
                                    "--disable-quic", "--no-first-run", "--disable-background-networking",
                                    "--disable-component-update", "--disable-sync", "--hide-scrollbars",
                                    "--user-data-dir=" + profile};
    // The arguments are the common flags, then the extra ones, and the URL last.
    auto run = [&](std::vector<std::string> extra, const std::string& out) {
      std::vector<std::string> argv = common;
      argv.insert(argv.end(), extra.begin(), extra.end());
      argv.push_back(url);
      // Its own process group, so that its helpers end with it.
      ChildProcess browser(argv, out, dir_.string(), {.InChild = [] { return setpgid(0, 0) == 0; }});
      const int exitCode = browser.WaitExit(90s);
      // The negative pid sends SIGKILL to the whole group, which reaches helpers still alive after
      // the browser exited or hit its 90 s limit.
      kill(-browser.Pid(), SIGKILL);
      return exitCode;
    };
    // Screenshot first. A nonzero exit code (or -1 on a timeout) or a missing file gives an empty
    // DOM, and then the DOM run is never started.
    if (run({"--window-size=1280,1100", "--screenshot=" + screenshot}, Path("chromium-shot.out")) != 0 ||
        !fs::exists(screenshot))
      return "";
    // --dump-dom prints the DOM on standard output, which ChildProcess sends to this file;
    // standard error goes to the same name with ".err" appended.
    if (run({"--dump-dom"}, Path("chromium-dom.out")) != 0) return "";
    return ReadWholeFile(Path("chromium-dom.out"));
  }

  int httpPort_ = 0;
};

}  // namespace

TEST_F(HttpWatchIntegration, HealthAndMetricsFollowTheLineThroughASilenceOfTheExchange) {
  StartWatchedAgent();
  EXPECT_TRUE(HealthIs(200));
  ParsedMetrics up = Metrics();
  EXPECT_EQ(up.Value("vesta_link_up"), 1);
  EXPECT_GE(up.Value("vesta_frames_received_total"), 5);
  EXPECT_GE(up.Value("vesta_frames_sent_total"), up.Value("vesta_frames_received_total"));
  EXPECT_EQ(up.Value("vesta_billing_records_total"), 1);
  EXPECT_EQ(up.Value("vesta_link_failures_total"), 0);

  // From here the exchange is silent, and the agent must log the failure before the checks below.
  ExchangeCommand("silence on");
  ASSERT_TRUE(AgentLogs("!Err Communication with the exchange failed")) << AgentOutput();
  EXPECT_TRUE(HealthIs(503));
  ParsedMetrics failed = Metrics();
  EXPECT_EQ(failed.Value("vesta_link_up"), 0);
  EXPECT_EQ(failed.Value("vesta_link_failures_total"), 1);
  EXPECT_GE(failed.Value("vesta_link_timeouts_total"), 3);
  EXPECT_GE(failed.Value("vesta_frames_retransmitted_total"), 2);

  ExchangeCommand("silence off");
  ASSERT_TRUE(AgentLogs("-OK- Communication with the exchange restored", 15s)) << AgentOutput();
  EXPECT_TRUE(HealthIs(200));
  ParsedMetrics back = Metrics();
  EXPECT_EQ(back.Value("vesta_link_recoveries_total"), 1);
  // Every counter sample after recovery must be at least its value at failure: no counter went
  // back across the silence.
  for (const auto& [name, family] : back.Families) {
    if (family.Type != "counter") continue;
    for (const auto& [labels, value] : family.Samples)
      EXPECT_GE(value, failed.Value(name, labels)) << name << "{" << labels << "}";
  }
  StopAgent();
}

TEST_F(HttpWatchIntegration, ChromiumShowsTheStatusPageWithTheLineUpThenFailedThenUp) {
  if (ChromiumPath().empty()) GTEST_SKIP() << "Chromium is not installed (scripts/install-deps.sh installs it where it can)";
  StartWatchedAgent();
  // A client connected, with one request answered.
  TcpClient client(tcpPort_);
  ASSERT_TRUE(client.Connected());
  // One byte sent and at least one byte answered, so the page should list this client.
  client.Send({2});
  ASSERT_FALSE(client.Receive(1).empty());
  const std::string upDom = BrowserDom("line-up");
  // The reason comes from standard error of the screenshot run, the first run to fail.
  if (upDom.empty())
    GTEST_SKIP() << "Chromium did not run here: " << ReadWholeFile(Path("chromium-shot.out.err")).substr(0, 2000);
  EXPECT_NE(upDom.find("<section class=\"line up\""), std::string::npos) << upDom;
  // The record shows as text: no script element came of it, and none ran.
  EXPECT_NE(upDom.find("&lt;script&gt;document.title='owned'&lt;/script&gt;;201;IN"), std::string::npos) << upDom;
  // No "<script" anywhere in the DOM, whether from the record or from the page itself.
  EXPECT_EQ(upDom.find("<script"), std::string::npos) << upDom;
  EXPECT_EQ(upDom.find("owned</title>"), std::string::npos);
  EXPECT_NE(upDom.find("<title>Vesta Agent</title>"), std::string::npos);
  EXPECT_NE(upDom.find("<span class=\"tag ok\">-OK-</span>"), std::string::npos);
  EXPECT_NE(upDom.find("Clients connected (1)"), std::string::npos);
  EXPECT_NE(upDom.find("<td>127.0.0.1</td>"), std::string::npos);

  ExchangeCommand("silence on");
  ASSERT_TRUE(AgentLogs("!Err Communication with the exchange failed")) << AgentOutput();
  const std::string failedDom = BrowserDom("line-failed");
  EXPECT_NE(failedDom.find("<section class=\"line failed\""), std::string::npos) << failedDom;
  EXPECT_NE(failedDom.find("<span class=\"tag err\">!Err</span> Communication with the exchange failed"),
            std::string::npos);

  ExchangeCommand("silence off");
  ASSERT_TRUE(AgentLogs("-OK- Communication with the exchange restored", 15s)) << AgentOutput();
  const std::string backDom = BrowserDom("line-back");
  EXPECT_NE(backDom.find("<section class=\"line up\""), std::string::npos);
  StopAgent();
}

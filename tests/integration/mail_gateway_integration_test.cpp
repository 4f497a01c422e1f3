// The mail gateway end to end: the real agent, the real simulated exchange
// and the real mail-gateway library on Maildir mailboxes, with a sendmail
// stand-in that keeps every mail in a folder.
#include <cstdio>
#include <regex>
#include <thread>

#include "agent_harness.h"

namespace {
// The demo mailboxes' counts as the exchange keeps them: SMS, voice, fax,
// flag of extension 201, then of 202.
constexpr char kDemoCounts[] = "mailbox counts [02 02 01 00 01 01 02 00";

class MailGatewayIntegration : public AgentIntegration {
 protected:
  void SetUp() override {
    AgentIntegration::SetUp();
    fs::copy_file(BuildDir() + "/libagentk9.so", dir_ / "libagentk9.so");
    const std::string script = std::string(VESTA_SOURCE_DIR) + "/libs/agentk9/demo/make-maildirs.sh";
    ASSERT_EQ(std::system(("bash " + script + " " + Path("mail") + " >/dev/null").c_str()), 0);
  }
  std::string MailSettings() const {
    return "[Timer]\r\nMSGInterval=1000\r\nTrapInterval=300\r\nMaxTick=3\r\nMaxError=2\r\n"
           "MaxErrorTick=5\r\n[M602]\r\nCestaKeKonfiguraciMail602=" + Path("mail") + "/agentk9.conf\r\n"
           "CestaKPracovnimuAdresari=" + Path("k9work") + "\r\n[Trapy]\r\nAdresaPrijemce=noc@example.cz\r\n"
           "TypAdresyPrijemce=I\r\nSubject=Vesta\r\nZpravaComOff=link down\r\nZpravaComOn=link up\r\n";
  }
  // The mails the stand-in was given, each whole.
  std::vector<std::string> Mails() const {
    std::vector<std::string> mails;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(Path("mail") + "/sent-mail", error))
      if (entry.path().extension() == ".eml") mails.push_back(ReadWholeFile(entry.path().string()));
    return mails;
  }
  int MailsWith(const std::string& text) const {
    int n = 0;
    for (const auto& mail : Mails()) n += mail.find(text) != std::string::npos;
    return n;
  }
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return done();
  }
};
}  // namespace

TEST_F(MailGatewayIntegration, CountsReachTheExchangeAndMailsGoOut) {
  fs::create_directories(Path("k9work"));
  const std::string pty = StartExchange();
  ASSERT_FALSE(pty.empty());
  WriteSettings(pty + ":19200,N,8,1", MailSettings(), "ReadUct=0\r\n");
  StartAgent();
  ASSERT_TRUE(AgentLogs("-OK- Mail gateway started")) << AgentOutput();
  EXPECT_TRUE(WaitFor([&] { return AskExchange("summary").find(kDemoCounts) != std::string::npos; }, 10s))
      << AskExchange("summary") << "\n" << AgentOutput();

  // A message the exchange holds goes out once, and its slot is emptied.
  ExchangeCommand("slot 1 I operator@example.cz|Port alarm|Port 3 is down");
  EXPECT_TRUE(WaitFor([&] { return MailsWith("Subject: Port alarm") == 1; }, 10s)) << AgentOutput();
  std::this_thread::sleep_for(3s);  // more than two rounds of the four slots
  EXPECT_EQ(MailsWith("Subject: Port alarm"), 1) << "the slot was cleared";
  EXPECT_NE(MailsWith("To: operator@example.cz"), 0);

  // A silent exchange: one failure trap, however long it stays silent.
  ExchangeCommand("silence on");
  EXPECT_TRUE(WaitFor([&] { return MailsWith("link down") == 1; }, 15s)) << AgentOutput();
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(MailsWith("link down"), 1);
  ExchangeCommand("silence off");
  EXPECT_TRUE(WaitFor([&] { return MailsWith("link up") == 1; }, 15s)) << AgentOutput();
  EXPECT_EQ(MailsWith("To: noc@example.cz"), 2);
  StopAgent();
  // At exit the exchange is told that no messages wait.
  EXPECT_NE(AskExchange("summary").find("mailbox counts [00 00 00 00 00 00 00 00"), std::string::npos)
      << AskExchange("summary");
}

namespace {
// The wall-clock milliseconds of the day of each frame the exchange
// received, from its trace lines ("2026-12-11 08:00:00.123 RX #5 ...").
std::vector<int64_t> ReceivedFrameTimes(const std::string& trace) {
  static const std::regex line(R"((\d\d):(\d\d):(\d\d)\.(\d\d\d) RX #)");
  std::vector<int64_t> times;
  for (auto it = std::sregex_iterator(trace.begin(), trace.end(), line); it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    times.push_back(((std::stoll(m[1]) * 60 + std::stoll(m[2])) * 60 + std::stoll(m[3])) * 1000 + std::stoll(m[4]));
  }
  return times;
}
}  // namespace

TEST_F(MailGatewayIntegration, ASendmailThatHangsHoldsUpNeitherTheLineNorTheClients) {
  fs::create_directories(Path("k9work"));
  // Longer than the test; the library would kill it after its 10 s.
  std::ofstream(Path("mail") + "/sendmail") << "#!/bin/sh\necho started >> \"$(dirname \"$0\")/starts\"\nexec sleep 60\n";
  const std::string pty = StartExchange({"--trace", Path("exchange.trace")});
  ASSERT_FALSE(pty.empty());
  // A message-slot read at every tick; the mailbox cycle is left out (the
  // library holds its reads while it sends).
  WriteSettings(pty + ":19200,N,8,1",
                "[Timer]\r\nInterval=100\r\nTrapInterval=100\r\nMSGInterval=600000\r\n[M602]\r\n"
                "CestaKeKonfiguraciMail602=" + Path("mail") + "/agentk9.conf\r\nCestaKPracovnimuAdresari=" +
                    Path("k9work") + "\r\n",
                "ReadUct=0\r\n");
  StartAgent();
  ASSERT_TRUE(AgentLogs("-OK- Mail gateway started")) << AgentOutput();
  ExchangeCommand("slot 1 I operator@example.cz|Port alarm|Port 3 is down");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(Path("mail") + "/starts"); }, 10s)) << AgentOutput();
  const size_t traceBefore = ReadWholeFile(Path("exchange.trace")).size();

  TcpClient client(tcpPort_);
  ASSERT_TRUE(client.Connected());
  std::chrono::milliseconds slowest{0};
  for (int i = 0; i < 15; ++i) {
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.Send({0x04}));
    EXPECT_EQ(client.Receive(1, 1s), std::vector<uint8_t>{0x00}) << "no billing record, said by the agent";
    slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - asked));
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_LE(slowest.count(), 50) << "the agent answers its clients while the mail hangs";

  const std::vector<int64_t> times = ReceivedFrameTimes(ReadWholeFile(Path("exchange.trace")).substr(traceBefore));
  ASSERT_GE(times.size(), 10u) << "frames went on";
  int64_t widest = 0;
  for (size_t i = 1; i < times.size(); ++i) widest = std::max(widest, times[i] - times[i - 1]);
  std::printf("mail hanging: %zu frames in %lld ms, widest gap %lld ms, slowest local answer %lld ms\n",
              times.size(), static_cast<long long>(times.back() - times.front()), static_cast<long long>(widest),
              static_cast<long long>(slowest.count()));
  EXPECT_LE(widest, 200) << "no gap over two ticks";
  EXPECT_EQ(CountOf(AgentOutput(), ">602 Mail: Port alarm"), 0) << "no line before the result";
  EXPECT_EQ(CountOf(ReadWholeFile(Path("mail") + "/starts"), "started"), 1) << "one send for the slot";

  // Closing cuts the send short: the agent ends at once and cleanly.
  StopAgent();
}

// A fresh install: no mail settings at all, the package's configuration
// beside the program. Without it the agent says why the gateway stays off.
TEST_F(MailGatewayIntegration, TheShippedConfigurationStartsTheGatewayOnAFreshInstall) {
  struct Case {
    bool shipped;
    std::string line;
  } cases[] = {
      {true, "-OK- Mail gateway started"},
      {false, "!Err Mail gateway not available (no configuration: [M602] CestaKeKonfiguraciMail602 names no file)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    fs::remove(Path("agentk9.conf"));
    if (c.shipped) fs::copy_file(std::string(VESTA_SOURCE_DIR) + "/packaging/agentk9.conf", Path("agentk9.conf"));
    // Only the work folder is set: the default one is the user's, which a
    // test running beside this one may hold.
    WriteSettings("/nonexistent/tty:19200,N,8,1", "[M602]\r\nCestaKPracovnimuAdresari=" + Path("k9work") + "\r\n");
    StartAgent();
    EXPECT_TRUE(AgentLogs(c.line)) << AgentOutput();
    StopAgent();
    EXPECT_EQ(CountOf(AgentOutput(), "Mail gateway"), 1) << AgentOutput();
  }
}

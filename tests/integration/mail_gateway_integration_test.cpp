// The mail gateway end to end: the real agent, the real simulated exchange
// and the real mail-gateway library on Maildir mailboxes, with a sendmail
// stand-in that keeps every mail in a folder.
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

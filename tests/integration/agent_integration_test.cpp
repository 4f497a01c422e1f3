// The agent's start-up, its link to the exchange and its shutdown.
#include "agent_harness.h"

TEST_F(AgentIntegration, AnswersTheInitialRequestsServesTcpAndStopsOnSigterm) {
  std::string line = StartExchange();
  ASSERT_FALSE(line.empty());
  WriteSettings(line + ":19200,N,8,1");
  StartAgent();
  // The mailbox list reply shows the initial requests went through and polling is under way.
  ASSERT_TRUE(AgentLogs("<COM Mailbox list received")) << AgentOutput();
  EXPECT_EQ(CountOf(AgentOutput(), "-OK- TCP/IP server open"), 1);
  EXPECT_EQ(CountOf(AgentOutput(), "-OK- Serial port open: " + line), 1);
  for (const char* reply : {"<COM Configuration record", "<COM Information record OK", "<COM PortStruct"})
    EXPECT_EQ(CountOf(AgentOutput(), reply), 1) << reply;
  EXPECT_TRUE(ConnectsOnLoopback(tcpPort_));

  agent_->Signal(SIGTERM);
  EXPECT_EQ(agent_->WaitExit(5s), 0);
  EXPECT_EQ(CountOf(AgentOutput(), ">COM Final mailbox counts"), 1);
  // Standard output holds event-log lines and nothing else.
  std::istringstream lines(AgentOutput());
  // A time with tenths, two spaces, a four-character tag such as -OK- or !Err, then the text.
  std::regex logLine(R"(\d\d:\d\d:\d\d\.\d  \S{4} .*)");
  for (std::string l; std::getline(lines, l);) EXPECT_TRUE(std::regex_match(l, logLine)) << l;
}

TEST_F(AgentIntegration, ASilentExchangeFailsTheLinkOnceAndItsReturnIsReportedOnce) {
  std::string line = StartExchange({"--silent"});
  ASSERT_FALSE(line.empty());
  WriteSettings(line + ":19200,N,8,1", "[Timer]\r\nMaxTick=2\r\nMaxError=2\r\nMaxErrorTick=5\r\n");
  StartAgent();
  ASSERT_TRUE(AgentLogs("!Err Communication with the exchange failed")) << AgentOutput();
  // Further pauses while it stays silent report nothing more.
  ASSERT_TRUE(AgentLogs(">COM Configuration record", 10s, 4)) << AgentOutput();
  ExchangeCommand("silence off");
  ASSERT_TRUE(AgentLogs("<COM Mailbox list received")) << AgentOutput();
  EXPECT_EQ(CountOf(AgentOutput(), "-OK- Communication with the exchange restored"), 1);
  // The failure was reported only once despite the repeated pauses.
  EXPECT_EQ(CountOf(AgentOutput(), "!Err Communication with the exchange failed"), 1);
  // SIGINT must end the agent cleanly just like SIGTERM.
  agent_->Signal(SIGINT);
  EXPECT_EQ(agent_->WaitExit(5s), 0);
}

TEST_F(AgentIntegration, ATakenTcpPortIsLoggedAndTheAgentPollsOn) {
  std::string line = StartExchange();
  ASSERT_FALSE(line.empty());
  // Holding the agent's configured port makes its server bind fail.
  int holder = ListenOnLoopback(tcpPort_);
  ASSERT_GE(holder, 0);
  WriteSettings(line + ":19200,N,8,1");
  StartAgent();
  ASSERT_TRUE(AgentLogs("<COM Mailbox list received")) << AgentOutput();
  EXPECT_EQ(CountOf(AgentOutput(), "!Err TCP/IP server could not be opened"), 1);
  close(holder);
  agent_->Signal(SIGTERM);
  EXPECT_EQ(agent_->WaitExit(5s), 0);
}

TEST_F(AgentIntegration, BadPortSettingsAreLoggedAndTheAgentKeepsRunning) {
  struct Case {
    std::string port;
    std::string line;
  };
  const Case cases[] = {
      {"/dev/vesta-no-such-device:19200,N,8,1", "!Err Serial port could not be opened: /dev/vesta-no-such-device"},
      {"COM2 19200", "-OK- TCP/IP server open"},  // no ":": the design device stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    WriteSettings(c.port);
    StartAgent();
    ASSERT_TRUE(AgentLogs(c.line)) << AgentOutput();
    // A crash shortly after the message would show up in the Running check below; StartAgent
    // removes agent.out, so each case reads only its own log.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(agent_->Running());
    agent_->Signal(SIGTERM);
    EXPECT_EQ(agent_->WaitExit(5s), 0);
  }
}

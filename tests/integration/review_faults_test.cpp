// The real agent against the real exchange on faults found in review: the
// response cache answers only the very same request, and a client request
// does not reach the exchange while polling is stopped.
#include <thread>

#include "agent_harness.h"

namespace {

const char kPolled[] = "<COM Mailbox list received";

}  // namespace

class ReviewFaultsIntegration : public AgentIntegration {
 protected:
  long FramesReceived() { return SummaryNumber(AskExchange("summary"), "frames received"); }
  // The frames the exchange received stay at count for the time.
  bool FramesStay(long count, std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) {
      if (FramesReceived() != count) return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  }
  // Whether a request on a connection of its own got an answer.
  bool Answered(const std::vector<uint8_t>& request) {
    TcpClient client(tcpPort_);
    return client.Send(request) && !client.Receive(1, 3s).empty();
  }
};

TEST_F(ReviewFaultsIntegration, TheCacheAnswersOnlyTheVerySameRequest) {
  const std::string pty = StartExchange();
  ASSERT_FALSE(pty.empty());
  // No polling of its own after the start: every frame is a client's.
  WriteSettings(pty + ":19200,N,8,1", "", "ReadUct=0\r\n");
  StartAgent();
  ASSERT_TRUE(AgentLogs(kPolled)) << AgentOutput();
  ASSERT_TRUE(Answered({0, 25}));
  const long frames = FramesReceived();
  ASSERT_TRUE(Answered({0, 25}));
  EXPECT_EQ(FramesReceived(), frames) << "the same request again: from the cache";
  ASSERT_TRUE(Answered({0, 25, 0}));
  EXPECT_EQ(FramesReceived(), frames + 1) << "a longer request asks for something else";
  StopAgent();
}

TEST_F(ReviewFaultsIntegration, WhilePollingIsStoppedAClientRequestWaitsInsteadOfGoingOut) {
  // A configuration record this agent does not fit: polling stops.
  std::ofstream(Path("mismatch.scenario")) << "[Exchange]\nConfig=56 53 58 31 03 00\n";
  const std::string pty = StartExchange({"--scenario", Path("mismatch.scenario")});
  ASSERT_FALSE(pty.empty());
  WriteSettings(pty + ":19200,N,8,1");
  StartAgent();
  ASSERT_TRUE(AgentLogs("version mismatch, polling stopped")) << AgentOutput();
  std::this_thread::sleep_for(300ms);
  const long frames = FramesReceived();
  TcpClient client(tcpPort_);
  ASSERT_TRUE(client.Send({0x21}));
  EXPECT_TRUE(client.Receive(1, 1500ms).empty()) << "no answer: nothing went out";
  EXPECT_TRUE(FramesStay(frames, 1s)) << AskExchange("summary");
  StopAgent();
}

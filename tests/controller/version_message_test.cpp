// The agent's version text where the agent shows it: the about box and the
// message that the agent and the exchange do not fit, which puts the two
// versions side by side.
#include "agent_fixture.h"
#include "dialogs/version_text.h"

using Bytes = std::vector<uint8_t>;

class VersionMessage : public AgentFixture {};

TEST_F(VersionMessage, TheMismatchBoxNamesBothVersions) {
  struct Case {
    const char* Name;
    uint8_t Major, Minor;
    const char* Exchange;
  } cases[] = {{"3.10", 3, 0x10, "3.10"}, {"10.05", 0x10, 5, "10.05"}, {"0.ab", 0, 0xAB, "0.AB"}};
  WriteIni("[Set]\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    StopAndForget();
    backend_.MessageBoxes.clear();
    Start();
    EXPECT_EQ(aboutBox_->Version->Caption(), AgentVersionText());
    Advance(100);
    Bytes config(17, 0);
    config[1 + 4] = 3;  // this exchange does not fit the agent
    Answer(config);
    Advance(100);
    ASSERT_EQ(frames_.back().Payload, Bytes{2});
    Bytes info(8, 0);
    info[1] = c.Major;
    info[2] = c.Minor;
    Answer(info);
    ASSERT_EQ(backend_.MessageBoxes.size(), 1u);
    EXPECT_EQ(backend_.MessageBoxes[0].Text,
              "Agent version " + AgentVersionText() + "    Exchange version " + c.Exchange +
                  "\nThe agent does not match this exchange. Polling is stopped.");
  }
}

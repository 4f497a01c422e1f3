// Answers paced at the line's speed: ten bit times a byte, one byte after
// another, so the agent sees them as late as a real line delivers them.
#include <gtest/gtest.h>

#include "frame_reference.h"
#include "line_pacer.h"
#include "request_handler.h"
#include "scenario.h"

namespace {

using namespace exchange;

// Bytes wholly on the wire t ms after the line began to send.
size_t BytesSentBy(int64_t t, int baud) { return static_cast<size_t>(t * baud / 10000); }

TEST(LinePacer, EachByteTakesTenBitTimes) {
  const std::vector<uint8_t> bytes(40, 0x55);
  for (int baud : {1200, 9600, 19200, 115200}) {
    SCOPED_TRACE(baud);
    LinePacer pacer;
    pacer.SetBaudRate(baud);
    pacer.Queue(bytes, 0);
    size_t taken = 0;
    for (int64_t t = 0; taken < bytes.size() && t < 1000; ++t) {
      taken += pacer.Take(t).size();
      ASSERT_EQ(taken, std::min(bytes.size(), BytesSentBy(t, baud))) << "at " << t << " ms";
      if (taken < bytes.size()) {
        // The next byte leaves within the time announced, not before.
        const int64_t next = pacer.MsUntilNext(t);
        EXPECT_GT(BytesSentBy(t + next, baud), taken);
        EXPECT_EQ(BytesSentBy(t + next - 1, baud), taken);
      }
    }
    EXPECT_TRUE(pacer.Empty());
  }
}

TEST(LinePacer, AnAnswerWaitsForTheOneBeforeAndAnIdleLineStartsAtOnce) {
  LinePacer pacer;
  pacer.SetBaudRate(10000);   // one byte a millisecond
  pacer.Queue({1, 2, 3, 4}, 0);
  pacer.Queue({5, 6}, 1);     // the line is busy until 4 ms
  EXPECT_EQ(pacer.Take(3), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(pacer.Take(4), std::vector<uint8_t>{4});
  EXPECT_EQ(pacer.MsUntilNext(4), 1);
  EXPECT_EQ(pacer.Take(6), (std::vector<uint8_t>{5, 6}));
  EXPECT_EQ(pacer.MsUntilNext(6), -1);
  pacer.Queue({7}, 20);       // idle since 6 ms
  EXPECT_TRUE(pacer.Take(20).empty());
  EXPECT_EQ(pacer.MsUntilNext(20), 1);
  EXPECT_EQ(pacer.Take(21), std::vector<uint8_t>{7});
}

TEST(LinePacer, UnpacedBytesLeaveAtOnce) {
  LinePacer pacer;
  pacer.Queue({1, 2, 3}, 50);
  EXPECT_EQ(pacer.MsUntilNext(50), 0);
  EXPECT_EQ(pacer.Take(50), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(PacedExchange, AnAnswerTakesItsLineTimeAndArrivesWhole) {
  SimulatedExchange unpaced(reference::QuietScenario()), paced(reference::QuietScenario());
  paced.SetLineSpeed(1200);
  const auto request = reference::Encode(7, {kCmdReadStructure, kStructPortStruct, 0});
  unpaced.Receive(request);
  const auto expected = unpaced.TakeOutput();
  paced.Receive(request);
  std::vector<uint8_t> wire;
  int64_t t = 0;
  for (; wire.size() < expected.size() && t < 5000; ++t) {
    const auto bytes = paced.TakeOutput();
    wire.insert(wire.end(), bytes.begin(), bytes.end());
    ASSERT_EQ(wire.size(), std::min(expected.size(), BytesSentBy(t, 1200))) << "at " << t << " ms";
    paced.Advance(1);
  }
  EXPECT_EQ(wire, expected);
  // 0, 40, 0 and 144 bytes in a frame: over a second at 1200 baud, longer
  // than the agent's 0.9 s wait.
  EXPECT_GT(t, 900);
}

TEST(PacedExchange, TheNextAnswerIsAnnouncedByTheLineTime) {
  SimulatedExchange ex(reference::QuietScenario());
  ex.SetLineSpeed(9600);
  EXPECT_EQ(ex.MsUntilNextAnswer(), -1);
  ex.Receive(reference::Encode(1, {kCmdConfig}));
  EXPECT_EQ(ex.MsUntilNextAnswer(), 2);   // the first byte: 10/9600 s
  EXPECT_TRUE(ex.TakeOutput().empty());
  ex.Advance(2);
  EXPECT_EQ(ex.TakeOutput().size(), 1u);
}

}  // namespace

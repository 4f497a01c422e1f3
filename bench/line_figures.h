#pragma once
// What the exchange's trace and the agent's event log say about a window:
// the frames on the line, the polling tick's pace, how requests were answered.
#include <cstdint>
#include <string>
#include <vector>

#include "load_generator.h"

// A frame the exchange received from the agent.
struct LineFrame {
  int64_t WallMs = 0;  // the exchange's time stamp (milliseconds since the epoch)
  Bytes Payload;
};

// Frames received from the agent between fromMs and toMs, out of trace text.
std::vector<LineFrame> ReceivedFrames(const std::string& traceText, int64_t fromMs, int64_t toMs);

// The tick's jitter as the line shows it. The agent transmits from the
// queue only on a tick, so frames follow each other a whole number of
// ticks apart; how far each spacing is from the nearest whole number is
// the jitter (unambiguous up to half a tick).
struct TickFigures {
  int Spacings = 0;
  double FramesPerTick = 0;
  double P50Ms = 0, P99Ms = 0, MaxMs = 0;
};
TickFigures TickJitter(const std::vector<LineFrame>& frames, double windowMs, int intervalMs);

int CountFrames(const std::vector<LineFrame>& frames, const Bytes& payload);

// Lines of the agent's event log with the tag and, when text is not empty,
// exactly that text.
int CountLogLines(const std::string& logText, const std::string& tag, const std::string& text = "");

// Milliseconds since the epoch on the wall clock (as the trace's stamps).
int64_t WallNowMs();

#include "line_figures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sstream>

namespace {

// "YYYY-MM-DD HH:MM:SS.mmm RX #n [len] hex..." of local time; false for
// any other line.
bool ParseReceived(const std::string& line, LineFrame& frame) {
  std::tm t{};
  int ms = 0, number = 0, length = 0, used = 0;
  if (std::sscanf(line.c_str(), "%d-%d-%d %d:%d:%d.%d RX #%d [%d]%n", &t.tm_year, &t.tm_mon,
                  &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec, &ms, &number, &length,
                  &used) < 9 || used == 0)
    return false;
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  t.tm_isdst = -1;
  frame.WallMs = static_cast<int64_t>(std::mktime(&t)) * 1000 + ms;
  frame.Payload.clear();
  std::istringstream hex(line.substr(static_cast<size_t>(used)));
  unsigned byte = 0;
  while (hex >> std::hex >> byte) frame.Payload.push_back(static_cast<uint8_t>(byte));
  return static_cast<int>(frame.Payload.size()) == length;
}

}  // namespace

std::vector<LineFrame> ReceivedFrames(const std::string& traceText, int64_t fromMs, int64_t toMs) {
  std::vector<LineFrame> frames;
  std::istringstream lines(traceText);
  std::string line;
  LineFrame frame;
  while (std::getline(lines, line))
    if (ParseReceived(line, frame) && frame.WallMs >= fromMs && frame.WallMs <= toMs)
      frames.push_back(frame);
  return frames;
}

TickFigures TickJitter(const std::vector<LineFrame>& frames, double windowMs, int intervalMs) {
  TickFigures figures;
  if (intervalMs <= 0) return figures;
  figures.FramesPerTick = windowMs > 0 ? frames.size() * intervalMs / windowMs : 0;
  std::vector<double> deviations;
  for (size_t i = 1; i < frames.size(); ++i) {
    double spacing = static_cast<double>(frames[i].WallMs - frames[i - 1].WallMs);
    double ticks = std::round(spacing / intervalMs);
    deviations.push_back(std::fabs(spacing - ticks * intervalMs));
  }
  if (deviations.empty()) return figures;
  std::sort(deviations.begin(), deviations.end());
  auto at = [&](double p) {
    size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(deviations.size())));
    return deviations[std::clamp<size_t>(rank, 1, deviations.size()) - 1];
  };
  figures.Spacings = static_cast<int>(deviations.size());
  figures.P50Ms = at(50);
  figures.P99Ms = at(99);
  figures.MaxMs = deviations.back();
  return figures;
}

int CountFrames(const std::vector<LineFrame>& frames, const Bytes& payload) {
  return static_cast<int>(std::count_if(frames.begin(), frames.end(),
                                        [&](const LineFrame& f) { return f.Payload == payload; }));
}

int CountLogLines(const std::string& logText, const std::string& tag, const std::string& text) {
  int count = 0;
  std::istringstream lines(logText);
  std::string line;
  while (std::getline(lines, line)) {
    // "HH:MM:SS.t  TAG text"
    size_t at = line.find("  ");
    if (at == std::string::npos || line.compare(at + 2, tag.size(), tag) != 0) continue;
    if (text.empty()) {
      ++count;
      continue;
    }
    size_t blank = line.find(' ', at + 2);
    if (blank != std::string::npos && line.compare(blank + 1, std::string::npos, text) == 0) ++count;
  }
  return count;
}

int64_t WallNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

/*
 * Queues outgoing bytes together with the time, in 1/baud-millisecond units, at which each
 * finishes leaving; Take and MsUntilNext compare those times with now scaled by the baud rate.
 */
#include "line_pacer.h"

#include <algorithm>

namespace exchange {

void LinePacer::Queue(const std::vector<uint8_t>& bytes, int64_t nowMs) {
  if (baud_ == 0) {
    for (uint8_t b : bytes) waiting_.push_back({0, b});
    return;
  }
  // A byte starts at the later of line-free and now; at 19200 baud each byte adds 10000 units,
  // about 0.52 ms.
  int64_t leaves = std::max(lineFreeAt_, nowMs * baud_);
  for (uint8_t b : bytes) {
    leaves += kByteUnits;
    waiting_.push_back({leaves, b});
  }
  lineFreeAt_ = leaves;
}

std::vector<uint8_t> LinePacer::Take(int64_t nowMs) {
  std::vector<uint8_t> gone;
  while (!waiting_.empty() && (baud_ == 0 || waiting_.front().LeftAt <= nowMs * baud_)) {
    gone.push_back(waiting_.front().Value);
    waiting_.pop_front();
  }
  return gone;
}

int64_t LinePacer::MsUntilNext(int64_t nowMs) const {
  if (waiting_.empty()) return -1;
  if (baud_ == 0) return 0;
  const int64_t units = std::max<int64_t>(0, waiting_.front().LeftAt - nowMs * baud_);
  return (units + baud_ - 1) / baud_;
}

}  // namespace exchange

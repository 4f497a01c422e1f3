/*
 * LineReader hands out the lines of a descriptor through one fixed buffer. budget_ caps the bytes
 * read in total and stop_ ends reading early. Next keeps at most kKeptPerLine bytes of a line but
 * consumes the rest, so a long line is cut rather than split.
 */
#include "line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace agentk9 {

bool LineReader::Refill() {
  if (finished_ || budget_ == 0 || stop_.load(std::memory_order_relaxed)) return false;
  ssize_t got;
  // Each read asks for no more than the budget left; a zero or failed read sets finished_ for
  // good.
  do got = read(fd_, buffer_, std::min(sizeof buffer_, budget_));
  while (got < 0 && errno == EINTR);
  if (got <= 0) {
    finished_ = true;
    return false;
  }
  begin_ = 0;
  end_ = static_cast<size_t>(got);
  budget_ -= end_;
  return true;
}

bool LineReader::Next(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (begin_ == end_ && !Refill()) break;
    any = true;
    const char* start = buffer_ + begin_;
    const void* found = std::memchr(start, '\n', end_ - begin_);
    const size_t length =
        found ? static_cast<size_t>(static_cast<const char*>(found) - start) : end_ - begin_;
    const size_t room = kKeptPerLine - std::min(kKeptPerLine, line.size());
    line.append(start, std::min(length, room));
    begin_ += length;
    if (found) {
      ++begin_;
      break;
    }
  }
  // A CR is stripped only if it survived the cut; a line longer than 1024 bytes loses it.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

}  // namespace agentk9

#pragma once
// Reads a message file line by line within fixed bounds: at most a total
// number of bytes, and of each line only its beginning. Enough to find
// header fields and MIME boundaries, never more memory than one buffer.
#include <atomic>
#include <cstddef>
#include <string>

namespace agentk9 {

class LineReader {
 public:
  static constexpr size_t kKeptPerLine = 1024;

  LineReader(int fd, size_t maxTotalBytes, const std::atomic<bool>& stop)
      : fd_(fd), budget_(maxTotalBytes), stop_(stop) {}

  // The next line without its LF or CRLF, cut to kKeptPerLine bytes. False
  // at the end of the file, at the byte limit, on a read error or a stop.
  bool Next(std::string& line);

 private:
  bool Refill();

  int fd_;
  size_t budget_;
  const std::atomic<bool>& stop_;
  char buffer_[16384];
  size_t begin_ = 0, end_ = 0;
  bool finished_ = false;
};

}  // namespace agentk9

#pragma once
// The exchange's output at the speed of a real serial line: every byte
// takes ten bit times (start bit, eight data bits, stop bit) at the line's
// baud rate, one after another, so a long answer or several answers in a
// row arrive as late as they would on the wire. Unpaced (rate 0), bytes
// leave at once.
#include <cstdint>
#include <deque>
#include <vector>

namespace exchange {

class LinePacer {
 public:
  static constexpr int kBitsPerByte = 10;

  // baud 0: unpaced.
  void SetBaudRate(int baud) { baud_ = baud > 0 ? baud : 0; }
  int BaudRate() const { return baud_; }

  // Bytes handed to the line at nowMs; they start once the line is free.
  void Queue(const std::vector<uint8_t>& bytes, int64_t nowMs);
  // The bytes whose last bit has left by nowMs, in order.
  std::vector<uint8_t> Take(int64_t nowMs);
  bool Empty() const { return waiting_.empty(); }
  // Milliseconds from nowMs until the next byte has left (rounded up), or
  // -1 when none waits.
  int64_t MsUntilNext(int64_t nowMs) const;

 private:
  // Times are counted in 1/baud milliseconds, so a byte lasts exactly
  // kBitsPerByte * 1000 of them.
  static constexpr int64_t kByteUnits = kBitsPerByte * 1000;
  struct Byte {
    int64_t LeftAt;
    uint8_t Value;
  };

  int baud_ = 0;
  int64_t lineFreeAt_ = 0;
  std::deque<Byte> waiting_;
};

}  // namespace exchange

// The frame receiver's state machine against a reference decoder written
// here as a plain scan of the whole byte stream. Input: two bytes of
// MaxPacketSize (signed, little-endian), then the bytes on the line.
// Properties: both report the same packets and stray bytes in the same
// order; a packet never claims more than the buffer holds; 0xEE 0x41 twice
// brings the receiver back to hunting from any state, so a good frame after
// it is received; any payload the writer frames comes back unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "link/packet_frame.h"

namespace {

struct Event {
  bool Packet;                 // false: one stray byte
  std::vector<uint8_t> Bytes;  // the packet (lead byte, payload) or the stray byte
  bool operator==(const Event&) const = default;
};

// CRC-32 bit by bit, apart from the link's table-driven one.
uint32_t BitwiseCrc32(const uint8_t* data, size_t count) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

// The frame format as the link documents it: outside a frame every byte but
// 0xEE is a stray byte; 0xEE, any further 0xEE, then '#' starts a frame (any
// other byte after the mark is dropped). Inside a frame 0xEE 0xEE is one
// 0xEE, 0xEE '#' starts a new frame and 0xEE with anything else abandons it
// together with that byte. LEN above the limit drops the frame at once.
class ReferenceDecoder {
 public:
  ReferenceDecoder(const std::vector<uint8_t>& wire, int maxPacketSize)
      : wire_(wire), limit_(std::min(maxPacketSize, FrameReceiver::kMaxPacketSizeLimit) + 1L) {}

  std::vector<Event> Decode() {
    while (at_ < wire_.size()) {
      const uint8_t b = wire_[at_++];
      if (b != kFrameMark) {
        events_.push_back({false, {b}});
        continue;
      }
      while (at_ < wire_.size() && wire_[at_] == kFrameMark) ++at_;
      if (at_ < wire_.size() && wire_[at_++] == kFrameStart) ReadFrames();
    }
    return events_;
  }

 private:
  enum class Got { Byte, NewFrame, Abandoned, End };

  Got Next(uint8_t& value) {
    if (at_ >= wire_.size()) return Got::End;
    value = wire_[at_++];
    if (value != kFrameMark) return Got::Byte;
    if (at_ >= wire_.size()) return Got::End;
    const uint8_t second = wire_[at_++];
    if (second == kFrameMark) return Got::Byte;
    return second == kFrameStart ? Got::NewFrame : Got::Abandoned;
  }

  // One frame after its start, and the frames an 0xEE '#' inside it starts.
  void ReadFrames() {
    for (;;) {
      uint8_t low = 0, high = 0;
      Got got = Next(low);
      if (got == Got::Byte) got = Next(high);
      if (got != Got::Byte) {
        if (got == Got::NewFrame) continue;
        return;
      }
      const long length = low | high << 8;
      if (length > limit_) return;
      std::vector<uint8_t> body;
      uint8_t b = 0;
      while (body.size() < static_cast<size_t>(length) + 4 && (got = Next(b)) == Got::Byte)
        body.push_back(b);
      if (got != Got::Byte) {
        if (got == Got::NewFrame) continue;
        return;
      }
      const uint8_t* crc = body.data() + length;
      const uint32_t sent = crc[0] | crc[1] << 8 | crc[2] << 16 | static_cast<uint32_t>(crc[3]) << 24;
      if (sent == BitwiseCrc32(body.data(), static_cast<size_t>(length)))
        events_.push_back({true, std::vector<uint8_t>(body.begin(), body.begin() + length)});
      return;
    }
  }

  const std::vector<uint8_t>& wire_;
  const long limit_;
  size_t at_ = 0;
  std::vector<Event> events_;
};

class RecordingReceiver {
 public:
  explicit RecordingReceiver(int maxPacketSize) {
    receiver_.MaxPacketSize = maxPacketSize;
    receiver_.OnPacket = [this](int count, const uint8_t* data) {
      FUZZ_CHECK(count >= 0 && count <= FrameReceiver::kMaxPacketSizeLimit + 1);
      events_.push_back({true, std::vector<uint8_t>(data, data + count)});
    };
    receiver_.OnStray = [this](uint8_t b) { events_.push_back({false, {b}}); };
  }
  void Feed(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) receiver_.Process(b);
  }
  const std::vector<Event>& Events() const { return events_; }

 private:
  FrameReceiver receiver_;
  std::vector<Event> events_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int maxPacketSize = static_cast<int16_t>(data[0] | data[1] << 8);
  const std::vector<uint8_t> wire(data + 2, data + size);

  RecordingReceiver receiver(maxPacketSize);
  receiver.Feed(wire);
  FUZZ_CHECK(receiver.Events() == ReferenceDecoder(wire, maxPacketSize).Decode());

  // Whatever state the stream left behind, 0xEE and a plain byte twice
  // return to hunting, and the next good frame is received.
  const uint8_t number = static_cast<uint8_t>(size);
  const std::vector<uint8_t> payload(wire.begin(), wire.begin() + std::min<size_t>(wire.size(), 512));
  const std::vector<uint8_t> frame = EncodeFrame(number, payload.data(), static_cast<int>(payload.size()));
  std::vector<uint8_t> body{number};
  body.insert(body.end(), payload.begin(), payload.end());
  RecordingReceiver afterNoise(FrameReceiver::kMaxPacketSizeLimit);
  afterNoise.Feed(wire);
  afterNoise.Feed({kFrameMark, 0x41, kFrameMark, 0x41});
  const size_t before = afterNoise.Events().size();
  afterNoise.Feed(frame);
  FUZZ_CHECK(afterNoise.Events().size() == before + 1);
  FUZZ_CHECK(afterNoise.Events().back() == (Event{true, body}));
  return 0;
}

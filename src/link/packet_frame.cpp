/*
 * Builds and reads packet frames. WriteFrame passes each frame byte with its escape flag to a
 * caller-supplied writer, and EncodeFrame collects those bytes into a vector.
 * FrameReceiver::Process moves one byte at a time through the states from Hunt to Body, holding
 * LEN in expected_, the stored count in received_ and a running CRC in crc_, and raises OnPacket
 * or OnCrcError once LEN + 4 bytes are stored.
 */
#include "link/packet_frame.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "link/crc32.h"

void WriteFrame(uint8_t number, const uint8_t* data, int count,
                const std::function<void(uint8_t, bool)>& writeChar) {
  if (count < 0 || count > kMaxFramePayload)
    throw std::invalid_argument("Packet payload of " + std::to_string(count) +
                                " bytes cannot be framed");
  // LEN counts the number byte too: count 3 gives LEN 4, sent as 0x04 then 0x00.
  const auto len = static_cast<uint16_t>(count + 1);
  writeChar(kFrameMark, false);
  writeChar(kFrameStart, false);
  writeChar(static_cast<uint8_t>(len & 0xFF), true);
  writeChar(static_cast<uint8_t>(len >> 8), true);
  uint32_t crc = Update_CRC32(0xFFFFFFFFu, number);
  writeChar(number, true);
  for (int i = 0; i < count; ++i) {
    crc = Update_CRC32(crc, data[i]);
    writeChar(data[i], true);
  }
  crc ^= 0xFFFFFFFFu;
  // The CRC goes out lowest byte first, the order TestCRC reassembles it in.
  for (int shift = 0; shift < 32; shift += 8) writeChar(static_cast<uint8_t>(crc >> shift), true);
}

std::vector<uint8_t> EncodeFrame(uint8_t number, const uint8_t* data, int count) {
  std::vector<uint8_t> wire;
  WriteFrame(number, data, count, [&wire](uint8_t b, bool escape) {
    wire.push_back(b);
    if (escape && b == kFrameMark) wire.push_back(kFrameMark);
  });
  return wire;
}

void FrameReceiver::Process(uint8_t b) {
  switch (state_) {
    case State::Hunt: OnHunt(b); break;
    case State::MarkSeen:
      // A further 0xEE keeps waiting for the '#', and a byte that abandons the wait is not passed
      // to OnStray.
      if (b == kFrameStart) state_ = State::LenLow;
      else if (b != kFrameMark) state_ = State::Hunt;  // b is dropped
      break;
    case State::LenLow:
      expected_ = b;
      // expected_ takes the low byte now; a 0xEE here still needs its double before the high byte
      // comes.
      state_ = b == kFrameMark ? State::LenLowMark : State::LenHigh;
      break;
    case State::LenLowMark: OnLenLowMark(b); break;
    case State::LenHigh: OnLenHigh(b); break;
    case State::LenHighMark: OnLenHighMark(b); break;
    case State::Body: OnBody(b); break;
    case State::BodyMark: OnBodyMark(b); break;
  }
}

void FrameReceiver::OnHunt(uint8_t b) {
  if (b == kFrameMark) {
    state_ = State::MarkSeen;
  } else if (OnStray) {
    OnStray(b);
  }
}

// After a single 0xEE inside the frame: a second 0xEE was the doubled byte,
// '#' starts a new frame, anything else abandons this one.
void FrameReceiver::OnLenLowMark(uint8_t b) {
  if (b == kFrameMark) state_ = State::LenHigh;
  else state_ = b == kFrameStart ? State::LenLow : State::Hunt;
}

void FrameReceiver::OnLenHigh(uint8_t b) {
  expected_ = static_cast<uint16_t>(expected_ | (b << 8));
  if (b == kFrameMark) state_ = State::LenHighMark;
  else BeginBodyOrHunt();
}

void FrameReceiver::OnLenHighMark(uint8_t b) {
  if (b == kFrameMark) BeginBodyOrHunt();
  else state_ = b == kFrameStart ? State::LenLow : State::Hunt;
}

void FrameReceiver::OnBody(uint8_t b) {
  Store(b);
  // Completion is not tested on a 0xEE, because its double must arrive first; a frame whose last
  // CRC byte is 0xEE therefore completes in OnBodyMark.
  if (b == kFrameMark) state_ = State::BodyMark;
  else CompleteIfDue();
}

void FrameReceiver::OnBodyMark(uint8_t b) {
  if (b == kFrameMark) {
    state_ = State::Body;  // the double is discarded
    CompleteIfDue();
  } else {
    state_ = b == kFrameStart ? State::LenLow : State::Hunt;
  }
}

void FrameReceiver::BeginBodyOrHunt() { state_ = StartPacket() ? State::Body : State::Hunt; }

bool FrameReceiver::StartPacket() {
  // The buffer bounds the accepted length whatever MaxPacketSize says.
  const int maxPayload = std::min(MaxPacketSize, kMaxPacketSizeLimit);
  // Example: with MaxPacketSize 100, LEN up to 101 is taken, and with MaxPacketSize 0 only LEN 0
  // or 1 is taken. Checking before any body byte is stored keeps the stored bytes within
  // kBufferSize: at most LEN 4093 plus 4 CRC bytes.
  if (expected_ > maxPayload + 1) return false;
  crc_ = 0xFFFFFFFFu;
  received_ = 0;
  return true;
}

void FrameReceiver::Store(uint8_t b) {
  buffer_[received_] = b;
  ++received_;
  // Only the first LEN bytes (number and payload) go into the CRC; the four bytes after them are
  // the CRC that was sent.
  if (received_ <= expected_) crc_ = Update_CRC32(crc_, b);
}

void FrameReceiver::CompleteIfDue() {
  if (received_ != expected_ + 4) return;
  // The state returns to Hunt before the handlers run, so the next byte starts a new search
  // whatever the handlers do.
  state_ = State::Hunt;
  if (!TestCRC()) {
    if (OnCrcError) OnCrcError();
  } else if (OnPacket) {
    OnPacket(expected_, buffer_.get());
  }
}

bool FrameReceiver::TestCRC() const {
  const uint8_t* p = buffer_.get() + expected_;
  const uint32_t sent = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                        static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  return (crc_ ^ 0xFFFFFFFFu) == sent;
}

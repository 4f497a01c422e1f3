// RenderPacket on arbitrary payloads. Input: byte 0 picks direction, dump
// and the length of the language texts, byte 1 is the request type, the
// rest the payload. Properties: every piece holds at most 63 characters, so
// a line is at most two pieces and four characters a dumped byte; without
// the dump only the first three bytes count; with it the line ends with the
// bytes from the fourth on, in decimal.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/render_packet.h"
#include "fuzz_check.h"

namespace {

constexpr size_t kPiece = 63;

// Command names of 'c', structure names of 's', some missing, some longer
// than a piece.
TTextLookup Names(int scale) {
  return [scale](int number) {
    const char letter = number < kStructureTextBase ? 'c' : 's';
    return std::string(static_cast<size_t>(number * scale % 151), letter);
  };
}

size_t LongestRunOf(const std::string& text, char letter) {
  size_t longest = 0, run = 0;
  for (char c : text) {
    run = c == letter ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

std::string Render(TPacketDirection direction, const std::vector<uint8_t>& payload, uint8_t type,
                   bool dump, const TTextLookup& names) {
  std::string text = "previous content";
  RenderPacket(direction, text, payload.data(), static_cast<int>(payload.size()), type, dump, names);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto direction = data[0] & 1 ? TPacketDirection::Reply : TPacketDirection::Request;
  const bool dump = data[0] & 2;
  const TTextLookup names = Names(data[0] >> 2);
  // A copy sized exactly, so any read past the payload is caught.
  const std::vector<uint8_t> payload(data + 2, data + size);
  const std::string text = Render(direction, payload, data[1], dump, names);

  FUZZ_CHECK(LongestRunOf(text, 'c') <= kPiece && LongestRunOf(text, 's') <= kPiece);
  FUZZ_CHECK(text.size() <= 2 * kPiece + (dump ? 4 * payload.size() : 0));

  if (payload.size() > 3) {
    const std::vector<uint8_t> header(payload.begin(), payload.begin() + 3);
    FUZZ_CHECK(Render(direction, payload, data[1], false, names) ==
               Render(direction, header, data[1], false, names));
  }
  if (dump && text != "Cmd: ERROR") {
    std::string tail;
    for (size_t i = 3; i < payload.size(); ++i) tail += " " + std::to_string(payload[i]);
    FUZZ_CHECK(text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0);
  }
  return 0;
}

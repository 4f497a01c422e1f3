/*
 * Reads a slot answer field by field, stopping at the first byte the length does not cover, so a
 * short payload leaves the later fields at their defaults; the message from byte 4 on splits into
 * address, subject and text at its first two line feeds.
 */
#include "mail/status_message.h"

#include <cstring>
#include <string_view>

namespace {
constexpr size_t kFieldSearch = 40;
constexpr size_t kMaxText = 100;
constexpr int kMessageOffset = 4;
}  // namespace

TStatusMessage ParseStatusMessage(const uint8_t* payload, int length) {
  TStatusMessage m;
  if (length < 1) return m;
  m.Status = payload[0];
  // Byte 1 is passed over; the slot needs at least three bytes.
  if (length > 2) m.Slot = payload[2];
  if (length > 3) m.AddressType = static_cast<char>(payload[3]);
  if (length <= kMessageOffset) return m;
  // The message is a zero-terminated text within the payload.
  const char* start = reinterpret_cast<const char*>(payload + kMessageOffset);
  const std::string_view message(start, strnlen(start, static_cast<size_t>(length - kMessageOffset)));
  // Example: "a@b\nHi\nbody" gives address "a@b", subject "Hi" and text "body"; a line feed at
  // index 40 or later counts as missing.
  const size_t first = message.substr(0, kFieldSearch).find('\n');
  if (first == std::string_view::npos) return m;
  m.Address = std::string(message.substr(0, first));
  const std::string_view rest = message.substr(first + 1);
  const size_t second = rest.substr(0, kFieldSearch).find('\n');
  if (second == std::string_view::npos) return m;
  m.Subject = std::string(rest.substr(0, second));
  m.Text = std::string(rest.substr(second + 1, kMaxText));
  return m;
}

std::string AddressTypeName(char type, const std::string& localName, const std::string& voiceName) {
  switch (type) {
    case 'F': return "FAX";
    case 'I': return "Internet";
    case 'L': return localName;
    case 'Q': return "SMS";
    case 'V': return voiceName;
    case 'Z': return "ZModem";
    default: return std::string();
  }
}

bool IsKnownAddressType(char type) { return std::string_view("FILQVZ").find(type) != std::string_view::npos && type; }

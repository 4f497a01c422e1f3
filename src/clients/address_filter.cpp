/*
 * Decides whether a client address is admitted by a list of networks. Every address is parsed into
 * 16 bytes, with IPv4 stored in the IPv4-mapped form ::ffff:a.b.c.d and its prefix raised by 96,
 * so a single bitwise prefix comparison serves both families. SetList fills the list and returns
 * the entries it could not read; Allows then tests an address against each network in turn.
 */
#include "clients/address_filter.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace {

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Compares the first bits bits one byte at a time, masking a partial byte from the top: 20 bits
// compares two whole bytes and then the third under mask 0xF0. A length of 0 matches any address.
bool PrefixMatches(const std::array<uint8_t, 16>& a, const std::array<uint8_t, 16>& b, int bits) {
  for (int i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
    uint8_t mask = bits >= 8 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - bits));
    if ((a[static_cast<size_t>(i)] & mask) != (b[static_cast<size_t>(i)] & mask)) return false;
  }
  return true;
}

}  // namespace

bool TAddressFilter::ParseAddress(const std::string& text, std::array<uint8_t, 16>& bytes,
                                  bool& isV4) {
  bytes.fill(0);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    isV4 = true;
    // Bytes 10 and 11 set to 0xFF mark the IPv4-mapped form, and the four address bytes follow in
    // network order.
    bytes[10] = bytes[11] = 0xFF;
    std::memcpy(&bytes[12], &v4, 4);
    return true;
  }
  isV4 = false;
  return inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1;
}

bool TAddressFilter::Parse(const std::string& text, Network& network) {
  size_t slash = text.find('/');
  bool isV4 = false;
  // With no slash, substr(0, npos) takes the whole text, so a bare address is a one-host network.
  if (!ParseAddress(Trim(text.substr(0, slash)), network.Bytes, isV4)) return false;
  int maxBits = isV4 ? 32 : 128;
  int bits = maxBits;
  if (slash != std::string::npos) {
    std::string prefix = Trim(text.substr(slash + 1));
    // Digits only: from_chars would read "-0" as 0, a network of everyone.
    if (prefix.empty() || prefix.find_first_not_of("0123456789") != std::string::npos) return false;
    auto [end, ec] = std::from_chars(prefix.data(), prefix.data() + prefix.size(), bits);
    if (ec != std::errc() || end != prefix.data() + prefix.size() || bits > maxBits) return false;
  }
  network.PrefixBits = isV4 ? bits + 96 : bits;
  return true;
}

// Any non-empty entry, readable or not, turns the filter on, so a list with only bad entries
// admits nobody, while an empty or blank list admits everyone. Commas and semicolons both separate
// entries.
std::vector<std::string> TAddressFilter::SetList(const std::string& list) {
  networks_.clear();
  restricted_ = false;
  std::vector<std::string> bad;
  size_t start = 0;
  // The <= reads the final entry after the last separator; start then moves past the end and the
  // loop stops, and empty pieces such as a trailing comma are skipped.
  while (start <= list.size()) {
    size_t comma = list.find_first_of(",;", start);
    if (comma == std::string::npos) comma = list.size();
    std::string entry = Trim(list.substr(start, comma - start));
    start = comma + 1;
    if (entry.empty()) continue;
    restricted_ = true;
    Network n;
    if (Parse(entry, n)) networks_.push_back(n);
    else bad.push_back(entry);
  }
  return bad;
}

bool TAddressFilter::Allows(const std::string& address) const {
  if (!restricted_) return true;
  std::array<uint8_t, 16> bytes{};
  bool isV4 = false;
  // While the filter is on, an address that fails to parse is refused.
  if (!ParseAddress(address, bytes, isV4)) return false;
  for (const auto& n : networks_)
    if (PrefixMatches(bytes, n.Bytes, n.PrefixBits)) return true;
  return false;
}

// Accepts only a literal IPv4 or IPv6 address with no prefix; the in6_addr buffer is large enough
// for either family.
bool IsIpAddress(const std::string& text) {
  in6_addr a{};
  return inet_pton(AF_INET, text.c_str(), &a) == 1 || inet_pton(AF_INET6, text.c_str(), &a) == 1;
}

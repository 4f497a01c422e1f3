// The list of client addresses and networks allowed to connect ([Set]
// IPAllow), against a reference reading written here. Input: the list.
// Properties: the entries refused are exactly those that are no address or
// network; a list with any entry is restrictive; the listed addresses, and
// addresses near them, are let in exactly when a network of the list holds
// them.
#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "clients/address_filter.h"
#include "fuzz_check.h"

namespace {

using Address = std::array<uint8_t, 16>;   // IPv4 as IPv4-mapped IPv6

struct Network {
  Address Bytes{};
  int Bits = 0;
};

std::string TrimBlanks(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool ReadAddress(const std::string& text, Address& bytes, bool& v4) {
  bytes.fill(0);
  in_addr a{};
  v4 = inet_pton(AF_INET, text.c_str(), &a) == 1;
  if (v4) {
    bytes[10] = bytes[11] = 0xFF;
    std::memcpy(&bytes[12], &a, 4);
    return true;
  }
  return inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1;
}

// "address" or "address/bits", bits in decimal digits up to 32 or 128.
bool ReadNetwork(const std::string& entry, Network& n) {
  const size_t slash = entry.find('/');
  bool v4 = false;
  if (!ReadAddress(TrimBlanks(entry.substr(0, slash)), n.Bytes, v4)) return false;
  const int most = v4 ? 32 : 128;
  n.Bits = most;
  if (slash != std::string::npos) {
    const std::string digits = TrimBlanks(entry.substr(slash + 1));
    if (digits.empty()) return false;
    n.Bits = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      n.Bits = std::min(n.Bits * 10 + (c - '0'), 1000);   // any larger is as refused
    }
    if (n.Bits > most) return false;
  }
  if (v4) n.Bits += 96;
  return true;
}

bool Holds(const Network& n, const Address& a) {
  for (int bit = 0; bit < n.Bits; ++bit) {
    const int mask = 0x80 >> (bit % 8);
    if ((n.Bytes[bit / 8] & mask) != (a[bit / 8] & mask)) return false;
  }
  return true;
}

std::string Text(const Address& a) {
  char text[INET6_ADDRSTRLEN];
  inet_ntop(AF_INET6, a.data(), text, sizeof text);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string list(reinterpret_cast<const char*>(data), size);
  if (list.find('\0') != std::string::npos) return 0;   // a settings value holds none

  std::vector<Network> networks;
  std::vector<std::string> refused;
  bool anyEntry = false;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find_first_of(",;", start);
    if (end == std::string::npos) end = list.size();
    const std::string entry = TrimBlanks(list.substr(start, end - start));
    start = end + 1;
    if (entry.empty()) continue;
    anyEntry = true;
    Network n;
    if (ReadNetwork(entry, n)) networks.push_back(n);
    else refused.push_back(entry);
  }

  TAddressFilter filter;
  FUZZ_CHECK(filter.SetList(list) == refused);
  FUZZ_CHECK(filter.Restricted() == anyEntry);

  std::vector<Address> probes;
  for (const Network& n : networks) {
    probes.push_back(n.Bytes);
    for (int bit : {0, n.Bits - 1, n.Bits, 127}) {
      if (bit < 0 || bit > 127) continue;
      Address near = n.Bytes;
      near[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
      probes.push_back(near);
    }
  }
  for (const Address& a : probes) {
    bool held = !anyEntry;
    for (const Network& n : networks) held = held || Holds(n, a);
    FUZZ_CHECK(filter.Allows(Text(a)) == held);
    // An IPv4-mapped address is also asked as the IPv4 address a client has.
    const bool mapped = std::all_of(a.begin(), a.begin() + 10, [](uint8_t b) { return b == 0; }) &&
                        a[10] == 0xFF && a[11] == 0xFF;
    if (mapped) {
      const std::string v4 = std::to_string(a[12]) + "." + std::to_string(a[13]) + "." +
                             std::to_string(a[14]) + "." + std::to_string(a[15]);
      FUZZ_CHECK(filter.Allows(v4) == held);
    }
  }
  return 0;
}

#pragma once
// Which client addresses may connect: a list of IPv4 or IPv6 addresses and
// networks ("127.0.0.1, 192.168.10.0/24, fd00::/8"). An empty list lets
// everyone in.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TAddressFilter {
 public:
  // Replaces the list; returns the entries that could not be read, which
  // are left out (so a list of only bad entries lets nobody in).
  std::vector<std::string> SetList(const std::string& list);
  bool Restricted() const { return restricted_; }
  bool Allows(const std::string& address) const;

 private:
  struct Network {
    std::array<uint8_t, 16> Bytes{};  // IPv4 kept as IPv4-mapped IPv6
    int PrefixBits = 128;
  };
  static bool Parse(const std::string& text, Network& network);
  static bool ParseAddress(const std::string& text, std::array<uint8_t, 16>& bytes, bool& isV4);
  std::vector<Network> networks_;
  bool restricted_ = false;
};

// True when text is an IPv4 or IPv6 address.
bool IsIpAddress(const std::string& text);

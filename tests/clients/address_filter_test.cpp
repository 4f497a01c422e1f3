/*
 * Checks TAddressFilter. SetList reads a list of IPv4 and IPv6 addresses and networks, separated
 * by commas or semicolons, and returns the entries it could not read. Allows then tells whether an
 * address matches any of the entries it kept.
 */
#include <gtest/gtest.h>

#include "clients/address_filter.h"

TEST(AddressFilter, AllowsByAddressAndNetwork) {
  struct Case {
    const char* List;
    const char* Address;
    bool Allowed;
  };
  const Case cases[] = {
      {"", "10.9.8.7", true},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"127.0.0.1, 192.168.10.0/24", "192.168.10.77", true},
      {"127.0.0.1, 192.168.10.0/24", "192.168.11.1", false},
      {"10.0.0.0/8", "10.255.0.1", true},
      {"10.0.0.0/8", "11.0.0.1", false},
      {"192.168.10.130/25", "192.168.10.200", true},
      {"192.168.10.130/25", "192.168.10.100", false},
      {"0.0.0.0/0", "8.8.8.8", true},
      {"::1", "::1", true},
      {"::1", "127.0.0.1", false},
      {"fd00::/8", "fd12:3456::1", true},
      {"fd00::/8", "fe80::1", false},
      {"127.0.0.1; 10.1.1.1", "10.1.1.1", true},
      {"127.0.0.1", "not an address", false},
  };
  for (const auto& c : cases) {
    TAddressFilter f;
    EXPECT_TRUE(f.SetList(c.List).empty()) << c.List;
    EXPECT_EQ(f.Allows(c.Address), c.Allowed) << c.List << " / " << c.Address;
  }
}

TEST(AddressFilter, BadEntriesAreReportedAndLeftOutWithoutOpeningTheDoor) {
  TAddressFilter f;
  auto bad = f.SetList("192.168.1.0/33, 127.0.0.1, host.example, 10.0.0.0/, 1.2.3.4/x, 10.0.0.0/-0");
  EXPECT_EQ(bad, (std::vector<std::string>{"192.168.1.0/33", "host.example", "10.0.0.0/", "1.2.3.4/x",
                                           "10.0.0.0/-0"}));
  EXPECT_TRUE(f.Allows("127.0.0.1"));
  EXPECT_FALSE(f.Allows("192.168.1.5"));

  f.SetList("nonsense");
  EXPECT_TRUE(f.Restricted());
  // A list made only of bad entries keeps the filter restricted and lets nobody in, unlike an
  // empty list, which allows everyone.
  EXPECT_FALSE(f.Allows("127.0.0.1")) << "a list of only bad entries lets nobody in";
}

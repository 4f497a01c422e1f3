// The version text at the edges of its rule, and this build's version text
// against the project's version as the build states it.
#include <gtest/gtest.h>

#include <cstdio>

#include "dialogs/version_text.h"

TEST(VersionTextEdges, MinorAtLeastTwoDigitsReleaseByItsLowByte) {
  struct Case {
    int major, minor, release;
    const char* expected;
  } cases[] = {
      {0, 0, 0, "0.00"},     {2, 9, 0, "2.09"},     {2, 10, 0, "2.10"},
      {12, 99, 0, "12.99"},  {2, 100, 0, "2.100"},  {2, 5, 26, "2.05 Z"},
      {2, 5, 256, "2.05 @"}, {2, 5, 257, "2.05 A"}, {2, 5, 0x0102, "2.05 B"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VersionText(c.major, c.minor, c.release), c.expected)
        << c.major << "." << c.minor << "." << c.release;
}

TEST(VersionTextEdges, ThisBuildShowsTheProjectsVersion) {
  int major = -1, minor = -1, patch = -1;
  ASSERT_EQ(std::sscanf(VESTA_PROJECT_VERSION, "%d.%d.%d", &major, &minor, &patch), 3)
      << VESTA_PROJECT_VERSION;
  EXPECT_EQ(AgentVersionText(), VersionText(major, minor, patch));
}

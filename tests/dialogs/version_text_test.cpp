/*
 * Checks how a version turns into the About box's text. The minor number takes at least two
 * digits, and a non-zero release adds a letter: 1 gives A, 2 gives B, 3 gives C. A dotted string
 * is read as major.minor.release, with missing parts counting as 0 and a fourth part left out of
 * the text. The package form appends the whole dotted string in brackets.
 */
#include "dialogs/version_text.h"

#include <gtest/gtest.h>

TEST(VersionText, MinorInTwoDigitsAndTheReleaseAsALetter) {
  struct Case {
    int major, minor, release;
    const char* expected;
  };
  for (const Case& c : {Case{2, 10, 0, "2.10"}, Case{2, 5, 1, "2.05 A"}, Case{1, 0, 0, "1.00"},
                        Case{3, 7, 2, "3.07 B"},
                        Case{2, 5, 0, "2.05"}, Case{2, 10, 3, "2.10 C"}})
    EXPECT_EQ(VersionText(c.major, c.minor, c.release), c.expected);
}

TEST(VersionText, TheBuildsDottedVersionReadsAsTheAboutBoxShowsIt) {
  struct Case {
    const char* dotted;
    const char* text;
    const char* withPackage;
  } cases[] = {
      {"1.0.0", "1.00", "1.00 (package 1.0.0)"},
      {"2.10.3", "2.10 C", "2.10 C (package 2.10.3)"},
      {"2.5", "2.05", "2.05 (package 2.5)"},
      {"3", "3.00", "3.00 (package 3)"},
      {"1.2.0.7", "1.02", "1.02 (package 1.2.0.7)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VersionTextOf(c.dotted), c.text) << c.dotted;
    EXPECT_EQ(VersionWithPackage(c.dotted), c.withPackage) << c.dotted;
  }
}

TEST(VersionText, ThisBuildNamesItsPackageVersionBesideTheAboutBoxsText) {
  // This build's text and its package version must agree both ways.
  EXPECT_EQ(AgentVersionWithPackage(), AgentVersionText() + " (package " + AgentPackageVersion() + ")");
  EXPECT_EQ(AgentVersionText(), VersionTextOf(AgentPackageVersion()));
}

#pragma once
// The agent's version as the about box shows it: major, a full stop, minor
// in at least two digits, and for a release n a blank and the letter n
// (1 gives 'A'): 2.10.0 reads "2.10", 2.5.1 reads "2.05 A".
#include <string>

std::string VersionText(int major, int minor, int release);
// The same rendering of a dotted version as the build declares it
// ("1.0.0" reads "1.00"); missing or unreadable numbers count as 0.
std::string VersionTextOf(const std::string& dottedVersion);
// Both spellings, so that a user can match the program with its package:
// "1.00 (package 1.0.0)".
std::string VersionWithPackage(const std::string& dottedVersion);

// This build's version, as the about box shows it and as the package names it.
std::string AgentVersionText();
std::string AgentPackageVersion();
std::string AgentVersionWithPackage();

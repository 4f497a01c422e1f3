/*
 * Formats version numbers for display, either from three integers or from a dotted string read
 * with strtol. Each public function here builds on VersionText.
 */
#include "dialogs/version_text.h"

#include <cstdlib>

std::string VersionText(int major, int minor, int release) {
  std::string text = std::to_string(major) + ".";
  // Pads a one-digit minor so that 7 reads "07".
  if (minor < 10) text += "0";
  text += std::to_string(minor);
  if (release != 0) {
    text += ' ';
    text += static_cast<char>(64 + (release & 0xFF));
  }
  return text;
}

std::string VersionTextOf(const std::string& dottedVersion) {
  int numbers[3] = {0, 0, 0};
  const char* next = dottedVersion.c_str();
  // Parsing stops at the first number not followed by '.', so "3.7" gives 3, 7, 0 and reads
  // "3.07", and "x" gives "0.00".
  for (int& number : numbers) {
    char* end = nullptr;
    number = static_cast<int>(std::strtol(next, &end, 10));
    if (*end != '.') break;
    next = end + 1;
  }
  return VersionText(numbers[0], numbers[1], numbers[2]);
}

std::string VersionWithPackage(const std::string& dottedVersion) {
  return VersionTextOf(dottedVersion) + " (package " + dottedVersion + ")";
}

std::string AgentVersionText() { return VersionTextOf(VESTA_VERSION); }
std::string AgentPackageVersion() { return VESTA_VERSION; }
std::string AgentVersionWithPackage() { return VersionWithPackage(VESTA_VERSION); }

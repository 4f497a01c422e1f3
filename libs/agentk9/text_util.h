#pragma once
// Small text helpers shared by the parsers of the library.
#include <string>
#include <string_view>

namespace agentk9 {

// Without leading and trailing blanks, tabs, CR and LF.
std::string TrimBlanks(std::string_view text);
std::string AsciiLower(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// A byte below 32 other than tab, or DEL.
bool HasControlCharacter(std::string_view text);
bool HasLineBreak(std::string_view text);
// Digits only, no sign, fits an int.
bool ParseDecimal(std::string_view text, int& value);

}  // namespace agentk9

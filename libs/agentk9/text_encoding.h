#pragma once
// Texts from the agent are 8-bit: UTF-8 on Linux, or code page 1250 when
// they come from older settings or from the exchange. Mail wants UTF-8 and
// 7-bit headers.
#include <string>
#include <string_view>

namespace agentk9 {

bool IsValidUtf8(std::string_view text);
bool IsPlainAscii(std::string_view text);
// Valid UTF-8 as it is; anything else read as code page 1250, and a byte
// that page does not define becomes U+FFFD.
std::string ToUtf8(std::string_view text);
std::string Base64(std::string_view bytes);
// A header text as it may stand in a header line: printable ASCII as it
// is, anything else as RFC 2047 encoded words ("=?UTF-8?B?...?="), folded.
std::string HeaderText(std::string_view utf8);

}  // namespace agentk9

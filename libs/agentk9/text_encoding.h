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
// A header text as it may stand in a header field whose name takes
// nameLength bytes of the first line: printable ASCII as it is, folded at
// its blanks after 78 bytes where it can be; anything else, and a word too
// long for a 998-byte line, as RFC 2047 encoded words
// ("=?UTF-8?B?...?="), folded.
std::string HeaderText(std::string_view utf8, size_t nameLength);

}  // namespace agentk9

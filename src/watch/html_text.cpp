/*
 * Escapes text for an HTML page by walking it one UTF-8 sequence at a time. Utf8SequenceLength
 * decides how many bytes form one valid character. HtmlEscape then does one of three things with
 * it: it writes the five markup characters as entities, it copies the sequence whole, or it writes
 * U+FFFD for a byte that starts no valid sequence or for a control character.
 */
#include "watch/html_text.h"

namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0.
size_t Utf8SequenceLength(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  // The lead byte's high bits give the length: 0xC3 shifted right by 5 is 0x6, so two bytes, while
  // a stray continuation byte or 0xF8 and above gives 0.
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  // Overlong forms and surrogates are not text either.
  if (length == 2 && lead < 0xC2) return 0;
  // An E0 lead followed by less than A0 is an overlong three-byte form, and an ED lead followed by
  // A0 or more encodes a surrogate.
  if (length == 3 && ((lead == 0xE0 && byte(i + 1) < 0xA0) || (lead == 0xED && byte(i + 1) >= 0xA0))) return 0;
  if (length == 4 && ((lead == 0xF0 && byte(i + 1) < 0x90) || lead > 0xF4 || (lead == 0xF4 && byte(i + 1) >= 0x90)))
    return 0;
  return length;
}

}  // namespace

std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8SequenceLength(text, i);
    // Only the first byte of a bad sequence is replaced and skipped, so the byte after it is tried
    // as a new start.
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    const char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Control characters other than tab have no place in the page.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') out += "\xEF\xBF\xBD";
        else out.append(text, i, length);
    }
    i += length;
  }
  return out;
}

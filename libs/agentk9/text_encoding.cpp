#include "text_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>

namespace agentk9 {
namespace {

constexpr size_t kEncodedWordBytes = 45;  // 60 base64 characters, 75 with the wrapping
constexpr size_t kFoldAfter = 78;         // RFC 5322: lines should stay within 78
constexpr size_t kMaxLine = 998;          // and must stay within 998

// A lead byte's sequence length and the least code point it may carry
// (longer forms are invalid); length 0 for a byte no sequence begins with.
struct Lead {
  size_t Length;
  uint32_t Min;
};

Lead LeadOf(unsigned char byte) {
  if (byte < 0x80) return {1, 0};
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80};
  if (byte >= 0xE0 && byte <= 0xEF) return {3, 0x800};
  if (byte >= 0xF0 && byte <= 0xF4) return {4, 0x10000};
  return {0, 0};
}

// Length of the UTF-8 sequence starting at text[i], 0 when invalid.
size_t SequenceLength(std::string_view text, size_t i) {
  const unsigned char byte = static_cast<unsigned char>(text[i]);
  const Lead lead = LeadOf(byte);
  if (lead.Length <= 1) return lead.Length;
  if (i + lead.Length > text.size()) return 0;
  uint32_t code = byte & (0xFF >> (lead.Length + 1));
  for (size_t k = 1; k < lead.Length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < lead.Min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return lead.Length;
}

std::string Cp1250ToUtf8(std::string_view text) {
  std::string out;
  iconv_t converter = iconv_open("UTF-8", "CP1250");
  if (converter == reinterpret_cast<iconv_t>(-1)) converter = nullptr;
  for (char byte : text) {
    if (static_cast<unsigned char>(byte) < 0x80) {
      out += byte;
      continue;
    }
    char in[1] = {byte};
    char converted[8];
    char* inPointer = in;
    char* outPointer = converted;
    size_t inLeft = 1, outLeft = sizeof converted;
    if (converter && iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) != (size_t)-1)
      out.append(converted, sizeof converted - outLeft);
    else
      out += "\xEF\xBF\xBD";
  }
  if (converter) iconv_close(converter);
  return out;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = SequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool IsPlainAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

std::string ToUtf8(std::string_view text) {
  return IsValidUtf8(text) ? std::string(text) : Cp1250ToUtf8(text);
}

std::string Base64(std::string_view bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t chunk = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) chunk |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) chunk |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(chunk >> 18) & 63];
    out += kAlphabet[(chunk >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(chunk >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[chunk & 63] : '=';
  }
  return out;
}

namespace {

bool IsPrintableAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c >= 0x7F) return false;
  return true;
}

// Blanks and the word after them, from start on.
size_t SegmentEnd(std::string_view text, size_t start) {
  size_t end = start;
  while (end < text.size() && text[end] == ' ') ++end;
  while (end < text.size() && text[end] != ' ') ++end;
  return end;
}

// Line breaks go before blanks only, so unfolding gives the text back; a
// line is never blanks alone. False when a line would pass 998 bytes.
bool FoldAtBlanks(std::string_view text, size_t nameLength, std::string& out) {
  size_t lineLength = nameLength;
  bool wordOnLine = false;
  for (size_t start = 0; start < text.size();) {
    const size_t end = SegmentEnd(text, start);
    const std::string_view segment = text.substr(start, end - start);
    const bool hasWord = segment.back() != ' ';
    if (wordOnLine && hasWord && segment.front() == ' ' &&
        lineLength + segment.size() > kFoldAfter) {
      out += '\n';
      lineLength = 0;
    }
    out += segment;
    lineLength += segment.size();
    if (lineLength > kMaxLine) return false;
    wordOnLine = wordOnLine || hasWord;
    start = end;
  }
  return true;
}

std::string EncodedWords(std::string_view utf8) {
  std::string out;
  size_t start = 0;
  while (start < utf8.size()) {
    // Whole characters only: an encoded word must not split one.
    size_t end = start;
    while (end < utf8.size()) {
      const size_t length = std::max<size_t>(1, SequenceLength(utf8, end));
      if (end + length - start > kEncodedWordBytes) break;
      end += length;
    }
    if (!out.empty()) out += "\n ";
    out += "=?UTF-8?B?" + Base64(utf8.substr(start, end - start)) + "?=";
    start = end;
  }
  return out;
}

}  // namespace

std::string HeaderText(std::string_view utf8, size_t nameLength) {
  std::string folded;
  if (IsPrintableAscii(utf8) && FoldAtBlanks(utf8, nameLength, folded)) return folded;
  return EncodedWords(utf8);
}

}  // namespace agentk9

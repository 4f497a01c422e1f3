#include "mail/password_scrambler.h"

#include <array>
#include <cstddef>

namespace {
// The plain alphabet and its coding permutation. Installed settings files
// hold passwords coded with this table: it must never change.
constexpr char32_t kPlain[] =
    U"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    U"áčďéěíňřšťúůýžÁČĎÉĚÍŇŘŠŤÚŮÝŽ!#$%&()*+,-./:;<=>?@\\^_`{|}~";
constexpr char32_t kCoded[] =
    U"úNCxRŠ9Ť4B-FQťŘ:.5Hasbz~*ďŇwUČTrgc/;ŽĚů,uňlm)!XEšYO&+ÉZŮovP^#AýJ8čWd{(ř>_\\|ĎKq2Lé<=6náy"
    U"`SÚijžÍ7ft03I$hMp1Á@Ý}?G%íVDkěe";
constexpr size_t kAlphabetSize = 118;
// Stands for a byte that is not valid UTF-8: in neither alphabet, so kept.
constexpr char32_t kNoCharacter = 0xFFFFFFFF;
static_assert(std::size(kPlain) - 1 == kAlphabetSize && std::size(kCoded) - 1 == kAlphabetSize);

// One UTF-8 sequence at text[i]; i moves past it.
char32_t NextCharacter(const std::string& text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0 || i + length > text.size()) {
    ++i;
    return kNoCharacter;
  }
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) c = (c << 6) | (byte(i + k) & 0x3F);
  i += length;
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int PositionIn(const char32_t* alphabet, char32_t c) {
  for (size_t k = 0; k < kAlphabetSize; ++k)
    if (alphabet[k] == c) return static_cast<int>(k);
  return -1;
}
}  // namespace

void ScramblePassword(std::string& text, TScramble direction) {
  const char32_t* from = direction == TScramble::Code ? kCoded : kPlain;
  const char32_t* to = direction == TScramble::Code ? kPlain : kCoded;
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = i;
    const char32_t c = NextCharacter(text, i);
    const int k = PositionIn(from, c);
    if (k < 0)
      out.append(text, start, i - start);
    else
      AppendUtf8(out, to[k]);
  }
  text = std::move(out);
}

// The stored form of the mail password.
#include "mail/password_scrambler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// ScramblePassword works in place, so these helpers take a copy and return it.
std::string Coded(std::string text) {
  ScramblePassword(text, TScramble::Code);
  return text;
}
std::string Decoded(std::string text) {
  ScramblePassword(text, TScramble::Decode);
  return text;
}
// Counts UTF-8 characters by skipping continuation bytes of the form 10xxxxxx; "ž" is two bytes
// but counts as one.
size_t Characters(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}
}  // namespace

TEST(PasswordScrambler, DecodingUndoesCodingAndKeepsTheLength) {
  // The last string contains a byte that is not valid UTF-8, which must also survive the round
  // trip.
  for (const std::string& plain : std::vector<std::string>{"", "Secret42", "Žluťoučký kůň", "a b\tc", "~!@#$%^&*()_+{}|:<>?",
                                  "\"'[]", std::string("bad\xFF" "byte")}) {
    SCOPED_TRACE(plain);
    const std::string coded = Coded(plain);
    EXPECT_EQ(Decoded(coded), plain);
    EXPECT_EQ(Characters(coded), Characters(plain));
  }
}

TEST(PasswordScrambler, CharactersOutsideTheAlphabetsStayAndOthersChange) {
  const std::string coded = Coded("Ab č 9");
  // Index 2 is the space only if the coded "A" and "b" stay one byte each.
  EXPECT_EQ(coded[2], ' ');
  EXPECT_NE(coded.substr(0, 2), "Ab");
  EXPECT_EQ(Coded(" \t\""), " \t\"");
  // Every letter of the alphabets has a coded form of its own.
  EXPECT_NE(Coded("ř"), "ř");
  EXPECT_NE(Coded("Ž"), Coded("ž"));
}

#pragma once
// Texts are UTF-8; limits on them count characters, not bytes.
#include <string>

// The first count characters of text (all of it when it is shorter).
inline std::string FirstCharacters(const std::string& text, size_t count) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters++ == count) return text.substr(0, i);
  }
  return text;
}

// A value quoted back to the user (from a settings file, say): at most
// count characters, an ellipsis telling that there was more.
inline std::string EchoedText(const std::string& text, size_t count = 80) {
  std::string first = FirstCharacters(text, count);
  return first.size() == text.size() ? text : first + "…";
}

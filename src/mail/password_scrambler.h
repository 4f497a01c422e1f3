#pragma once
// The stored form of the mail password: a substitution over two fixed
// alphabets of 118 characters each (digits, ASCII letters, Czech letters
// and punctuation). Characters outside the alphabets stay as they are, so
// the length in characters never changes. Texts are UTF-8.
#include <string>

enum class TScramble { Code, Decode };

void ScramblePassword(std::string& text, TScramble direction);

/*
 * Answers numbered texts from the English language file loaded once at construction, and falls
 * back to a compiled-in table for any number the loaded file gives as empty.
 */
#include "client_texts.h"

#include <algorithm>
#include <iterator>

namespace {

struct BuiltInText {
  int Number;
  const char* Text;
};

// Section [Texty] of lang/VAgent.Eng, in file order.
constexpr BuiltInText kBuiltInTexts[] = {
#include "english_texts.inc"
};

}  // namespace

std::string BuiltInEnglishText(int number) {
  // Linear search in file order; if a number appears twice, the first entry wins.
  const auto found = std::find_if(std::begin(kBuiltInTexts), std::end(kBuiltInTexts),
                                  [number](const BuiltInText& t) { return t.Number == number; });
  return found == std::end(kBuiltInTexts) ? std::string() : found->Text;
}

ClientTexts::ClientTexts(const std::string& directory) : nls_(directory) {
  nls_.SetLanguage("Eng");
  nls_.LoadTexts();
  nls_.CloseFile();
}

std::string ClientTexts::Text(int number) const {
  std::string text = nls_.GetText(number);
  return text.empty() ? BuiltInEnglishText(number) : text;
}

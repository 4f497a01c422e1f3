#pragma once
// The words vesta-client shows: texts of section [Texty] of the English
// language file VAgent.Eng beside the executable, as the agent reads them;
// a text the file lacks, or every text when there is no file, comes from
// the same language file compiled in at build time.
#include <string>

#include "codec/render_packet.h"
#include "language/nls.h"

class ClientTexts {
 public:
  explicit ClientTexts(const std::string& directory);

  std::string Text(int number) const;
  TTextLookup Lookup() const {
    return [this](int number) { return Text(number); };
  }

 private:
  TNLS nls_;
};

// Language text N of the compiled-in English file; empty when it has none.
std::string BuiltInEnglishText(int number);

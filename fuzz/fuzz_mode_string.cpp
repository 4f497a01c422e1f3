// The mode part of a port string ("19200,N,8,1", "baud=9600 parity=e").
// Properties: an accepted string names only values the line can take; what
// it names, written back in either form, reads the same again; letter case
// and surrounding blanks change nothing; a refusal says why.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "fuzz_check.h"
#include "link/mode_string.h"

namespace {

auto Named(const ModeSettings& m) {
  return std::tuple(m.BaudRate, m.Parity, m.DataBits, m.StopBits, m.XonXoff, m.RtsCts);
}

bool SameResult(const std::optional<ModeSettings>& a, const std::optional<ModeSettings>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || Named(*a) == Named(*b);
}

std::string ParityLetter(TParity p) {
  switch (p) {
    case TParity::None: return "N";
    case TParity::Odd: return "O";
    case TParity::Even: return "E";
    case TParity::Mark: return "M";
    case TParity::Space: return "S";
  }
  return "?";
}

std::string StopText(TStopBits s) {
  switch (s) {
    case TStopBits::One: return "1";
    case TStopBits::OnePointFive: return "1.5";
    case TStopBits::Two: return "2";
  }
  return "?";
}

// "b,p,d,s[,f]" with an empty field for each value not named; nothing when
// both kinds of flow control are on, which this form cannot say.
std::optional<std::string> OldForm(const ModeSettings& m) {
  if (m.XonXoff && m.RtsCts) return std::nullopt;
  std::string text = m.BaudRate ? std::to_string(*m.BaudRate) : "";
  text += "," + (m.Parity ? ParityLetter(*m.Parity) : "");
  text += "," + (m.DataBits ? std::to_string(*m.DataBits) : "");
  text += "," + (m.StopBits ? StopText(*m.StopBits) : "");
  if (m.XonXoff) text += ",x";
  if (m.RtsCts) text += ",p";
  return text;
}

// "baud=b parity=p data=d stop=s" with only the values named.
std::string NewForm(const ModeSettings& m) {
  std::string text;
  if (m.BaudRate) text += " baud=" + std::to_string(*m.BaudRate);
  if (m.Parity) text += " parity=" + ParityLetter(*m.Parity);
  if (m.DataBits) text += " data=" + std::to_string(*m.DataBits);
  if (m.StopBits) text += " stop=" + StopText(*m.StopBits);
  if (m.XonXoff) text += " xon=on";
  if (m.RtsCts) text += " octs=on";
  return text;
}

std::string WithCase(std::string text, bool upper) {
  for (char& c : text) {
    const auto u = static_cast<unsigned char>(c);
    c = static_cast<char>(upper ? std::toupper(u) : std::tolower(u));
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string mode(reinterpret_cast<const char*>(data), size);
  std::string why;
  const auto parsed = ParseModeString(mode, &why);
  if (!parsed) FUZZ_CHECK(!why.empty());

  FUZZ_CHECK(SameResult(parsed, ParseModeString(WithCase(mode, true))));
  FUZZ_CHECK(SameResult(parsed, ParseModeString(WithCase(mode, false))));
  FUZZ_CHECK(SameResult(parsed, ParseModeString(" \t" + mode + "\t ")));
  if (!parsed) return 0;

  if (parsed->BaudRate) FUZZ_CHECK(*parsed->BaudRate > 0);
  if (parsed->DataBits) FUZZ_CHECK(*parsed->DataBits >= 5 && *parsed->DataBits <= 8);
  // 110 baud without a stop bit count goes with 2 stop bits.
  if (parsed->BaudRate == 110) FUZZ_CHECK(parsed->StopBits.has_value());

  for (const auto& again : {OldForm(*parsed), std::optional<std::string>(NewForm(*parsed))}) {
    if (!again) continue;
    const auto reread = ParseModeString(*again);
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(Named(*reread) == Named(*parsed));
  }
  return 0;
}

/*
 * Parses the mode part of a port string into ModeSettings, leaving unnamed fields empty.
 * ParseModeString trims blanks and picks the form by whether any "=" appears. ParseNewForm splits
 * on blanks into key=value tokens, and ParseOldForm splits on commas into positional fields. Both
 * hand each value to a field parser through Take, which stores it or writes a refusal into why,
 * and the first refusal ends the parse with nullopt. TakeLineOption maps the few line options that
 * matter onto XonXoff and RtsCts.
 */
#include "link/mode_string.h"

#include <cctype>
#include <string>
#include <vector>

#include "platform/system/utf8_text.h"

namespace {

// Only space and tab count as blanks, for trimming and for token splitting alike; any other
// whitespace stays part of a value and makes it invalid.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values,
  // which it does not accept.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<int> ParseBaud(std::string_view s) {
  // Seven digits at most keep rate within int (9999999 at worst); an empty text and a leading zero
  // are refused.
  if (s.empty() || s.size() > 7 || s[0] == '0') return std::nullopt;
  int rate = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    rate = rate * 10 + (c - '0');
  }
  // The MODE command's two-digit abbreviations.
  switch (rate) {
    case 11: return 110;
    case 15: return 150;
    case 30: return 300;
    case 60: return 600;
    case 12: return 1200;
    case 24: return 2400;
    case 48: return 4800;
    case 96: return 9600;
    case 19: return 19200;
    // Any other positive number is taken as it stands, so "110" and "1200" pass unchanged while
    // "96" becomes 9600 and "19" becomes 19200.
    default: return rate;
  }
}

std::optional<TParity> ParseParity(std::string_view s) {
  if (s.size() != 1) return std::nullopt;
  switch (std::tolower(static_cast<unsigned char>(s[0]))) {
    case 'n': return TParity::None;
    case 'o': return TParity::Odd;
    case 'e': return TParity::Even;
    case 'm': return TParity::Mark;
    case 's': return TParity::Space;
    default: return std::nullopt;
  }
}

std::optional<int> ParseDataBits(std::string_view s) {
  if (s.size() != 1 || s[0] < '5' || s[0] > '8') return std::nullopt;
  return s[0] - '0';
}

std::optional<TStopBits> ParseStopBits(std::string_view s) {
  if (s == "1") return TStopBits::One;
  // Matched as exact text, so "1.50" or "2.0" is refused.
  if (s == "1.5") return TStopBits::OnePointFive;
  if (s == "2") return TStopBits::Two;
  return std::nullopt;
}

std::string Quoted(std::string_view s) { return "\"" + EchoedText(std::string(s)) + "\""; }

// What a value of each field must look like, for the refusal text.
constexpr const char* kBaudRule = "is no baud rate";
constexpr const char* kParityRule = "is no parity (n, o, e, m or s)";
constexpr const char* kDataRule = "is no data bit count (5 to 8)";
constexpr const char* kStopRule = "is no stop bit count (1, 1.5 or 2)";

// Parses one named value into its member; false, with why set, when it is
// invalid or the member was already given.
template <typename T, typename Parser>
bool Take(std::optional<T>& member, std::string_view name, std::string_view text, Parser parse,
          const char* rule, std::string& why) {
  // Only the new form can reach this refusal, because the old form calls Take once per position.
  if (member) {
    why = std::string(name) + " is given twice";
    return false;
  }
  member = parse(text);
  if (!member) why = Quoted(text) + " " + rule;
  return member.has_value();
}

std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Running i up to s.size() closes the last part, so "9600," yields two parts with the second
  // empty, and "" yields one empty part.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == separator) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// The old form's last field: x asks for XON/XOFF, p for the hardware handshake.
bool TakeFlowField(ModeSettings& out, std::string_view field, std::string& why) {
  const std::string f = Lower(field);
  if (f == "x") out.XonXoff = true;
  else if (f == "p") out.RtsCts = true;
  else why = Quoted(field) + " is no flow control (x or p)";
  // why is empty here unless this call set it, because a parse stops at its first refusal.
  return why.empty();
}

std::optional<ModeSettings> ParseOldForm(std::string_view mode, std::string& why) {
  const auto fields = Split(mode, ',');
  // Example: "19200,N,8,1" gives four fields; a sixth comma-separated field is refused before any
  // field is read.
  if (fields.size() > 5) {
    why = "more than five fields";
    return std::nullopt;
  }
  ModeSettings out;
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string_view field = Trim(fields[i]);
    // An empty field among the first four leaves its member unset, so ",,7" names only data bits;
    // the fifth field has no such exception and is always handed to TakeFlowField.
    if (field.empty() && i < 4) continue;
    bool ok = false;
    switch (i) {
      case 0: ok = Take(out.BaudRate, "baud", field, ParseBaud, kBaudRule, why); break;
      case 1: ok = Take(out.Parity, "parity", field, ParseParity, kParityRule, why); break;
      case 2: ok = Take(out.DataBits, "data", field, ParseDataBits, kDataRule, why); break;
      case 3: ok = Take(out.StopBits, "stop", field, ParseStopBits, kStopRule, why); break;
      case 4: ok = TakeFlowField(out, field, why); break;
    }
    if (!ok) return std::nullopt;
  }
  return out;
}

std::vector<std::string_view> SplitBlanks(std::string_view s) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    const size_t start = i;
    while (i < s.size() && !IsBlank(s[i])) ++i;
    // Runs of blanks never produce empty tokens: "baud=96   parity=n" gives two.
    if (i > start) tokens.push_back(s.substr(start, i - start));
  }
  return tokens;
}

// The modem-line and flow-control options of the new form: each key's
// accepted values, each given at most once.
struct LineOption {
  const char* Key;
  std::vector<const char*> Values;
};
const LineOption kLineOptions[] = {
    {"to", {"on", "off"}},          {"xon", {"on", "off"}},
    {"odsr", {"on", "off"}},        {"octs", {"on", "off"}},
    {"dtr", {"on", "off", "hs"}},   {"rts", {"on", "off", "hs", "tg"}},
    {"idsr", {"on", "off"}},
};

const LineOption* FindLineOption(const std::string& key) {
  for (const auto& option : kLineOptions)
    if (key == option.Key) return &option;
  return nullptr;
}

bool TakeLineOption(ModeSettings& out, std::vector<std::string>& given, const LineOption& option,
                    std::string_view text, std::string& why) {
  for (const auto& key : given) {
    if (key == option.Key) {
      why = std::string(option.Key) + " is given twice";
      return false;
    }
  }
  given.push_back(option.Key);
  const std::string value = Lower(text);
  bool known = false;
  // Values are compared after lowering, so "ON" and "On" are accepted like "on".
  for (const char* v : option.Values) known = known || value == v;
  if (!known) {
    why = Quoted(text) + " is no value of " + option.Key;
    return false;
  }
  const std::string key = option.Key;
  // Only xon, octs=on and rts=hs change the result; the other accepted keys and values are read
  // and dropped.
  if (key == "xon") out.XonXoff = value == "on";
  if ((key == "octs" && value == "on") || (key == "rts" && value == "hs")) out.RtsCts = true;
  return true;
}

std::optional<ModeSettings> ParseNewForm(std::string_view mode, std::string& why) {
  ModeSettings out;
  std::vector<std::string> linesGiven;
  for (std::string_view token : SplitBlanks(mode)) {
    // The first "=" splits key from value, so "baud==96" gives the value "=96", which ParseBaud
    // refuses.
    const size_t eq = token.find('=');
    if (eq == std::string_view::npos) {
      why = Quoted(token) + " has no \"=\" (the two forms do not mix)";
      return std::nullopt;
    }
    // Keys are lowered, but values are passed as typed; each value parser decides its own letter
    // case.
    const std::string key = Lower(token.substr(0, eq));
    const std::string_view value = token.substr(eq + 1);
    bool ok = false;
    if (key == "baud") ok = Take(out.BaudRate, key, value, ParseBaud, kBaudRule, why);
    else if (key == "parity") ok = Take(out.Parity, key, value, ParseParity, kParityRule, why);
    else if (key == "data") ok = Take(out.DataBits, key, value, ParseDataBits, kDataRule, why);
    else if (key == "stop") ok = Take(out.StopBits, key, value, ParseStopBits, kStopRule, why);
    else if (const LineOption* option = FindLineOption(key))
      ok = TakeLineOption(out, linesGiven, *option, value, why);
    else why = Quoted(token.substr(0, eq)) + " is no mode option";
    if (!ok) return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<ModeSettings> ParseModeString(std::string_view mode, std::string* why) {
  mode = Trim(mode);
  std::string refusal;
  // One "=" anywhere selects the new form for the whole string, so "9600,n baud=96" is refused
  // because its first token has no "=".
  auto out = mode.find('=') != std::string_view::npos ? ParseNewForm(mode, refusal)
                                                      : ParseOldForm(mode, refusal);
  if (!out && why) *why = refusal;
  // As the MODE command: 110 baud goes with 2 stop bits unless told otherwise.
  if (out && out->BaudRate == 110 && !out->StopBits) out->StopBits = TStopBits::Two;
  return out;
}

// The settings file reader and writer (TIniFile) on arbitrary file content.
// Input: a section choice, a key choice, a value seed, then the file,
// held in memory.
// Properties: a number reads as the whole-number rule says (checked against
// a reference reading); every key listed in a section reads back as listed;
// a written value reads back, and the write changes or adds exactly its own
// line (a new section: a header and the line at the end), keeping every
// other line byte for byte.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/system/ini_file.h"

namespace {

const char* const kSections[] = {"Set", "set", "Log", "Timer", "Prefix", "Texty", "A B", ""};
const char* const kKeys[] = {"Port", "PORT", "IPPort", "MaxTick", "100", "Lang", "a b", ""};

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// A whole number: optional sign, decimal digits or "$"/"0x" and hex digits.
bool ReferenceInteger(const std::string& text, int& value) {
  const std::string t = Trim(text);
  size_t i = 0;
  const bool negative = i < t.size() && t[i] == '-';
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  int base = 10;
  if (t.compare(i, 1, "$") == 0) {
    base = 16;
    i += 1;
  } else if (t.compare(i, 2, "0x") == 0 || t.compare(i, 2, "0X") == 0) {
    base = 16;
    i += 2;
  }
  const std::string digits = t.substr(i);
  if (digits.empty() || !std::isxdigit(static_cast<unsigned char>(digits[0]))) return false;
  long long v = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
  if (error != std::errc() || end != digits.data() + digits.size()) return false;
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// The lines as the reader splits them: without a UTF-8 mark, at LF, one CR
// before it dropped.
std::vector<std::string> Lines(std::string all) {
  if (all.rfind("\xEF\xBB\xBF", 0) == 0) all.erase(0, 3);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// after is before with one line replaced or inserted, and that line ends with tail.
bool OneLineWritten(const std::vector<std::string>& before, const std::vector<std::string>& after,
                    const std::string& tail) {
  if (after.size() == before.size()) {
    int changed = 0;
    for (size_t i = 0; i < after.size(); ++i)
      if (after[i] != before[i]) changed += EndsWith(after[i], tail) ? 1 : 2;
    return changed <= 1;
  }
  if (after.size() != before.size() + 1) return false;
  size_t j = 0;
  while (j < before.size() && after[j] == before[j]) ++j;
  return EndsWith(after[j], tail) && std::equal(before.begin() + j, before.end(), after.begin() + j + 1);
}

void CheckNumbersOf(const TIniFile& ini, const std::string& section, const std::string& key) {
  const std::string text = ini.ReadString(section, key, "");
  int expected = 0;
  const bool whole = ReferenceInteger(text, expected);
  int parsed = 0;
  FUZZ_CHECK(ParseInteger(text, parsed) == whole);
  if (whole) FUZZ_CHECK(parsed == expected);
  for (int fallback : {-3, 7}) {
    const int read = ini.ReadInteger(section, key, fallback);
    FUZZ_CHECK(read == (whole ? expected : fallback));
    FUZZ_CHECK(ini.ReadBool(section, key, fallback != 0) == (read != 0));
  }
}

void CheckSection(const TIniFile& ini, const std::string& section) {
  TStringList lines, keys;
  ini.ReadSectionValues(section, lines);
  ini.ReadSection(section, keys);
  FUZZ_CHECK(keys.Count() == lines.Count());
  if (lines.Count() > 0) FUZZ_CHECK(ini.SectionExists(section));
  // Every read loads the whole file: a few of the lines are enough.
  for (size_t i = 0; i < lines.Lines.size() && i < 6; ++i) {
    const std::string& line = lines.Lines[i];
    const std::string key = TStringList::NameOf(line);
    FUZZ_CHECK(line.find('=') != std::string::npos);
    FUZZ_CHECK(ini.ReadString(section, key, "\x01") == lines.Value(key));
    CheckNumbersOf(ini, section, key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const std::string section = kSections[data[0] % std::size(kSections)];
  const std::string key = kKeys[data[1] % std::size(kKeys)];
  std::string value = "V";
  for (size_t i = 3; i < size && i < 3u + data[2] % 8; ++i) value += static_cast<char>(0x21 + data[i] % 94);
  value += "V";
  const std::string content(reinterpret_cast<const char*>(data + 3), size - 3);

  // Held in memory: the reading and writing rules are those of a file.
  TIniFile ini = TIniFile::FromText(content);
  CheckSection(ini, section);
  CheckSection(ini, kSections[data[1] % std::size(kSections)]);
  CheckNumbersOf(ini, section, key);

  const auto before = Lines(content);
  const bool sectionExisted = ini.SectionExists(section);
  FUZZ_CHECK(ini.WriteString(section, key, value));
  FUZZ_CHECK(ini.ReadString(section, key, "\x01") == value);
  const auto after = Lines(ini.Text());
  if (sectionExisted) {
    FUZZ_CHECK(OneLineWritten(before, after, "=" + value));
  } else {
    auto expected = before;
    if (!expected.empty() && !Trim(expected.back()).empty()) expected.push_back("");
    expected.push_back("[" + section + "]");
    expected.push_back(key + "=" + value);
    FUZZ_CHECK(after == expected);
  }
  CheckSection(ini, section);
  return 0;
}

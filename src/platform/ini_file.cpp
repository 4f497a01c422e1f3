/*
 * Reads and writes INI-style settings, either from a file or from text held in memory, keeping
 * each line both as stored and as UTF-8. Each access loads the whole content, notes a UTF-8 byte
 * order mark, and treats the bytes as code page 1250 when they are not valid UTF-8. Lookups run
 * over the decoded lines, while writes edit the stored lines and re-encode only the lines they
 * change, so untouched lines keep their bytes. Section and key names compare ASCII
 * case-insensitively, and the first match wins. Every write rebuilds the whole text with CRLF line
 * ends and hands it to Store.
 */
#include "platform/ini_file.h"

#include <iconv.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>

#include "platform/file_replace.h"

namespace {
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
}  // namespace

// One parsed copy of the settings. raw and decoded hold the same line at the same index, which
// WriteString relies on when it finds a key in decoded and rewrites it in raw.
struct TIniFile::Content {
  std::vector<std::string> raw;      // lines as stored, without line ends
  std::vector<std::string> decoded;  // the same lines as UTF-8
  bool cp1250 = false;
  bool byteOrderMark = false;  // the file began with a UTF-8 byte order mark

  // Text for a new stored line: converted back to code page 1250 when the file was read as such,
  // otherwise kept as UTF-8.
  std::string Encoded(const std::string& text) const {
    return cp1250 ? Utf8ToCp1250(text) : text;
  }
};

namespace {

// The first character that is no blank, or '\0' for a blank line.
char FirstNonBlank(const std::string& line) {
  // Every byte up to and including space, tab and CR among them, counts as a blank.
  for (char c : line)
    if (static_cast<unsigned char>(c) > ' ') return c;
  return '\0';
}

std::optional<std::string> SectionNameOf(const std::string& line) {
  // Every lookup passes every line: most are told apart without a copy.
  if (FirstNonBlank(line) != '[') return std::nullopt;
  std::string t = TrimBlanks(line);
  auto close = t.find(']');
  // A header with no closing bracket still names a section: "[Main" gives "Main".
  if (close == std::string::npos) return TrimBlanks(t.substr(1));
  // Whatever follows the bracket is ignored: "[Main] ;x" gives "Main".
  return TrimBlanks(t.substr(1, close - 1));
}

bool KeyValueOf(const std::string& line, std::string& key, std::string& value) {
  std::string t = TrimBlanks(line);
  // Comment lines starting with ';' and section headers are never key lines.
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  auto eq = t.find('=');
  if (eq == std::string::npos) return false;
  // The key ends at the first '=', so the value may hold further '=' signs: "a=b=c" gives key a
  // and value b=c.
  key = TrimBlanks(t.substr(0, eq));
  value = TrimBlanks(t.substr(eq + 1));
  // One matching pair of quotes around the value is removed; a lone quote or mismatched quotes
  // stay.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return true;
}

// The range [first, last) of lines belonging to the first section of that name.
struct SectionRange {
  size_t header = 0, first = 0, last = 0;
  bool found = false;
};

SectionRange FindSection(const std::vector<std::string>& lines, const std::string& section) {
  SectionRange r;
  const size_t lineCount = lines.size();
  for (size_t i = 0; i < lineCount; ++i) {
    auto name = SectionNameOf(lines[i]);
    if (!name) continue;
    if (r.found) {
      r.last = i;
      return r;
    }
    if (SameTextAscii(*name, section)) {
      r.found = true;
      r.header = i;
      r.first = i + 1;
    }
  }
  r.last = lineCount;
  return r;
}

std::string Convert(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  // If iconv cannot open this pair of encodings, the input comes back unchanged.
  if (cd == reinterpret_cast<iconv_t>(-1)) return in;
  // The output buffer is sized at four bytes per input byte plus four.
  std::string out(in.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  while (srcLeft > 0) {
    // A call that does not fail has converted all that was left, so only errors go on to the
    // substitution below.
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    // EILSEQ is an invalid sequence and EINVAL an incomplete one at the end; any other error, such
    // as a full output buffer, stops with what was converted so far.
    if (errno != EILSEQ && errno != EINVAL) break;
    // A byte or character the other side lacks becomes '?'.
    if (dstLeft == 0) break;
    *dst++ = '?';
    --dstLeft;
    size_t skip = 1;
    // From UTF-8 a whole bad character is skipped, its length read from the lead byte: lead 0xE2
    // skips three bytes for one '?', and a continuation byte skips one. The skip is clamped so it
    // never passes the end of the input.
    if (std::string(from) == "UTF-8") {
      auto lead = static_cast<unsigned char>(*src);
      skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (skip > srcLeft) skip = srcLeft;
    }
    src += skip;
    srcLeft -= skip;
  }
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return out;
}

}  // namespace

bool IsValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The sequence length comes from the high bits of the lead byte: 0xxxxxxx gives 1, 110xxxxx 2,
    // 1110xxxx 3 and 11110xxx 4; a stray continuation byte or 0xF8 and above gives 0 and fails.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    if (len == 2 && c < 0xC2) return false;  // overlong
    i += len;
  }
  return true;
}

std::string Cp1250ToUtf8(const std::string& bytes) { return Convert("UTF-8", "CP1250", bytes); }
std::string Utf8ToCp1250(const std::string& text) { return Convert("CP1250", "UTF-8", text); }

// Accepts an optional sign, then decimal digits, or hexadecimal digits after '$' or '0x': "-$1F"
// gives -31. Inner blanks, a lone sign or prefix, and any other character fail and leave value
// untouched.
bool ParseInteger(const std::string& text, int& value) {
  std::string t = TrimBlanks(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  int base = 10;
  if (i < t.size() && t[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= t.size()) return false;
  long long v = 0;
  for (; i < t.size(); ++i) {
    int d;
    char c = t[i];
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * base + d;
    // Stopping just past INT_MAX + 1 keeps the long long from overflowing while still letting
    // "-2147483648" through to the range check below.
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  value = static_cast<int>(v);
  return true;
}

TIniFile TIniFile::FromText(std::string text) {
  TIniFile ini("");
  // A non-null memory_ marks the in-memory kind: loads return it, and Store replaces it instead of
  // writing to disk.
  ini.memory_ = std::make_shared<const Content>();
  ini.Store(text);
  return ini;
}

bool TIniFile::FileExists() const {
  if (memory_) return true;
  struct stat st {};
  // Only a regular file counts; a directory of that name does not.
  return stat(fileName_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Lines without their ends: split at LF, one CR before it dropped.
static std::vector<std::string> SplitLines(const std::string& all) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A final line end adds no empty line, so "a\r\nb\r\n" gives a and b, and an empty text gives no
  // lines.
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

TIniFile::Content TIniFile::Parse(std::string all) {
  Content c;
  c.byteOrderMark = all.compare(0, 3, kByteOrderMark) == 0;
  if (c.byteOrderMark) all.erase(0, 3);
  // Any byte sequence that is not valid UTF-8 makes the whole file code page 1250; pure ASCII
  // stays UTF-8.
  c.cp1250 = !IsValidUtf8(all);
  c.raw = SplitLines(all);
  // Code page 1250 is one byte a character: decoded whole, its lines are
  // the decoded lines.
  c.decoded = c.cp1250 ? SplitLines(Cp1250ToUtf8(all)) : c.raw;
  return c;
}

std::shared_ptr<const TIniFile::Content> TIniFile::Load() const {
  if (memory_) return memory_;
  // The file is read again on each call, so changes made outside between calls are seen. A file
  // that cannot be opened reads as empty, and every lookup then returns its default.
  std::ifstream in(fileName_, std::ios::binary);
  if (!in) return std::make_shared<const Content>();
  std::stringstream ss;
  ss << in.rdbuf();
  return std::make_shared<const Content>(Parse(ss.str()));
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
  const auto c = Load();
  SectionRange r = FindSection(c->decoded, section);
  if (!r.found) return defaultValue;
  for (size_t i = r.first; i < r.last; ++i) {
    std::string k, v;
    if (KeyValueOf(c->decoded[i], k, v) && SameTextAscii(k, key)) return v;
  }
  return defaultValue;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key,
                          int defaultValue) const {
  const std::string text = ReadString(section, key, "");
  int value;
  if (ParseInteger(text, value)) return value;
  // Only a value that is present but does not parse is reported; a missing key gives the default
  // without a report.
  if (!text.empty() && OnNotANumber) OnNotANumber(section, key, text, defaultValue);
  return defaultValue;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key,
                        bool defaultValue) const {
  // Any non-zero integer is true. A text such as "true" is no number, so it gives the default and
  // is reported.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::ReadSectionValues(const std::string& section, TStringList& lines) const {
  lines.Clear();
  const auto c = Load();
  SectionRange r = FindSection(c->decoded, section);
  if (!r.found) return;
  for (size_t i = r.first; i < r.last; ++i) {
    std::string k, v;
    if (KeyValueOf(c->decoded[i], k, v)) lines.Add(k + "=" + v);
  }
}

void TIniFile::ReadSection(const std::string& section, TStringList& keys) const {
  TStringList values;
  ReadSectionValues(section, values);
  keys.Clear();
  for (auto& line : values.Lines) keys.Add(TStringList::NameOf(line));
}

bool TIniFile::SectionExists(const std::string& section) const {
  return FindSection(Load()->decoded, section).found;
}

bool TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  // Edits a copy, so the content that earlier loads handed out stays unchanged until Store
  // replaces it.
  Content c = *Load();
  SectionRange r = FindSection(c.decoded, section);
  if (!r.found) {
    // A new section is appended after one blank line, unless the file already ends in a blank
    // line.
    if (!c.raw.empty() && !TrimBlanks(c.raw.back()).empty()) c.raw.push_back("");
    c.raw.push_back(c.Encoded("[" + section + "]"));
    c.raw.push_back(c.Encoded(key + "=" + value));
  } else {
    bool replaced = false;
    // lastContent ends on the last non-blank line of the section, so a new key goes right after
    // it, ahead of the blank lines before the next header; in an empty section it is the header
    // itself.
    size_t lastContent = r.header;
    for (size_t i = r.first; i < r.last && !replaced; ++i) {
      std::string k, v;
      if (!TrimBlanks(c.raw[i]).empty()) lastContent = i;
      if (KeyValueOf(c.decoded[i], k, v) && SameTextAscii(k, key)) {
        // The key keeps its stored spelling and case, but the spacing around '=' and any quotes
        // are dropped.
        c.raw[i] = c.Encoded(k + "=" + value);
        replaced = true;
      }
    }
    if (!replaced)
      c.raw.insert(c.raw.begin() + static_cast<long>(lastContent + 1), c.Encoded(key + "=" + value));
  }
  // Written back as it was stored, byte order mark included.
  std::string text = c.byteOrderMark ? kByteOrderMark : "";
  // Every line, the last included, ends in CRLF, whatever line ends the file had before.
  for (auto& line : c.raw) text += line + "\r\n";
  return Store(text);
}

bool TIniFile::Store(const std::string& text) {
  if (memory_) {
    // In memory, text_ keeps the last text written.
    text_ = text;
    memory_ = std::make_shared<const Content>(Parse(text));
    return true;
  }
  // Installed, the settings file is a link to the administrator's copy: the
  // write goes through it.
  return ReplaceFileContents(fileName_, text);
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::RestrictToOwnerAndGroup() {
  if (memory_) return true;   // no file anyone could read
  struct stat st {};
  // Masking with 0770 takes away every permission for others and clears the setuid, setgid and
  // sticky bits: 0644 becomes 0640.
  return ::stat(fileName_.c_str(), &st) == 0 && ::chmod(fileName_.c_str(), st.st_mode & 0770) == 0;
}

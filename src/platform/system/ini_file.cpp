#include "platform/system/ini_file.h"

#include <iconv.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <optional>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unordered_map>

#include "platform/system/file_replace.h"

namespace {
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
}  // namespace

namespace {

// The first character that is no blank, or '\0' for a blank line.
char FirstNonBlank(const std::string& line) {
  for (char c : line)
    if (static_cast<unsigned char>(c) > ' ') return c;
  return '\0';
}

std::optional<std::string> SectionNameOf(const std::string& line) {
  // Most lines are told apart without a copy.
  if (FirstNonBlank(line) != '[') return std::nullopt;
  std::string t = TrimBlanks(line);
  auto close = t.find(']');
  if (close == std::string::npos) return TrimBlanks(t.substr(1));
  return TrimBlanks(t.substr(1, close - 1));
}

bool KeyValueOf(const std::string& line, std::string& key, std::string& value) {
  std::string t = TrimBlanks(line);
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  auto eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = TrimBlanks(t.substr(0, eq));
  value = TrimBlanks(t.substr(eq + 1));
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

template <typename Decode>
SectionRange FindSection(size_t lineCount, Decode decoded, const std::string& section) {
  SectionRange r;
  for (size_t i = 0; i < lineCount; ++i) {
    auto name = SectionNameOf(decoded(i));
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
  if (cd == reinterpret_cast<iconv_t>(-1)) return in;
  std::string out(in.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    if (errno != EILSEQ && errno != EINVAL) break;
    // A byte or character the other side lacks becomes '?'.
    if (dstLeft == 0) break;
    *dst++ = '?';
    --dstLeft;
    size_t skip = 1;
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
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  value = static_cast<int>(v);
  return true;
}

namespace {

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The whole file; false with error set (errno) when it cannot be read.
bool ReadWholeFile(const std::string& fileName, std::string& all, int& error) {
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      ::close(fd);
      return false;
    }
    all.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

// Splits at LF, dropping a CR before it.
std::vector<std::string> SplitLines(const std::string& all) {
  std::vector<std::string> lines;
  size_t start = 0;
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

}  // namespace

// The file as read once: its lines as stored, and an index of the first
// section of each name and the first value of each key in it, so that a
// lookup does not walk the file.
struct TIniFile::Content {
  std::vector<std::string> raw;      // lines as stored, without line ends
  std::vector<std::string> decoded;  // code page 1250 files: the lines as UTF-8
  bool cp1250 = false;
  bool byteOrderMark = false;  // the file began with a UTF-8 byte order mark
  int error = 0;               // the file exists but could not be read
  bool exists = false;
  std::unordered_map<std::string, SectionRange> sections;
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> values;

  const std::string& Decoded(size_t i) const { return cp1250 ? decoded[i] : raw[i]; }
  std::string Encoded(const std::string& text) const {
    return cp1250 ? Utf8ToCp1250(text) : text;
  }
  void Index() {
    std::string current;
    bool inSection = false;
    for (size_t i = 0; i < raw.size(); ++i) {
      const std::string& line = Decoded(i);
      if (auto name = SectionNameOf(line)) {
        if (inSection) sections[current].last = i;
        current = LowerAscii(*name);
        // Only the first section of a name counts, as the profile functions read it.
        inSection = sections.count(current) == 0;
        if (inSection) sections[current] = SectionRange{i, i + 1, raw.size(), true};
        continue;
      }
      std::string k, v;
      if (inSection && KeyValueOf(line, k, v)) values[current].try_emplace(LowerAscii(k), std::move(v));
    }
  }
};

TIniFile TIniFile::FromText(std::string text) {
  TIniFile ini("");
  ini.text_ = text;
  ini.memory_ = Parse(std::move(text));
  return ini;
}

std::shared_ptr<const TIniFile::Content> TIniFile::Parse(std::string all) {
  auto c = std::make_shared<Content>();
  c->exists = true;
  c->byteOrderMark = all.compare(0, 3, kByteOrderMark) == 0;
  if (c->byteOrderMark) all.erase(0, 3);
  c->cp1250 = !IsValidUtf8(all);
  c->raw = SplitLines(all);
  // Converted once as a whole: line ends are the same bytes in both.
  if (c->cp1250) c->decoded = SplitLines(Cp1250ToUtf8(all));
  if (c->decoded.size() != c->raw.size()) c->decoded.resize(c->raw.size());
  c->Index();
  return c;
}

bool TIniFile::FileExists() const {
  if (memory_) return true;
  struct stat st {};
  return stat(fileName_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool TIniFile::Exists() const { return Load()->exists; }
int TIniFile::LoadError() const { return Load()->error; }

std::shared_ptr<const TIniFile::Content> TIniFile::Load() const {
  if (memory_) return memory_;
  struct stat st {};
  if (stat(fileName_.c_str(), &st) != 0) {
    cache_ = std::make_shared<Content>();
    stamp_ = {};
    return cache_;
  }
  const FileStamp stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  // Read again only when the file has changed since.
  if (cache_ && stamp == stamp_) return cache_;
  std::string all;
  int error = 0;
  if (!ReadWholeFile(fileName_, all, error)) {
    auto unreadable = std::make_shared<Content>();
    unreadable->exists = true;
    unreadable->error = error;
    cache_ = unreadable;
  } else {
    cache_ = Parse(std::move(all));
  }
  stamp_ = stamp;
  return cache_;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
  auto c = Load();
  auto s = c->values.find(LowerAscii(section));
  if (s == c->values.end()) return defaultValue;
  auto v = s->second.find(LowerAscii(key));
  return v == s->second.end() ? defaultValue : v->second;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key,
                          int defaultValue) const {
  const std::string text = ReadString(section, key, "");
  int value;
  if (ParseInteger(text, value)) return value;
  if (!text.empty() && OnNotANumber) OnNotANumber(section, key, text, defaultValue);
  return defaultValue;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key,
                        bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::ReadSectionValues(const std::string& section, TStringList& lines) const {
  lines.Clear();
  auto c = Load();
  auto r = c->sections.find(LowerAscii(section));
  if (r == c->sections.end()) return;
  for (size_t i = r->second.first; i < r->second.last; ++i) {
    std::string k, v;
    if (KeyValueOf(c->Decoded(i), k, v)) lines.Add(k + "=" + v);
  }
}

void TIniFile::ReadSection(const std::string& section, TStringList& keys) const {
  TStringList values;
  ReadSectionValues(section, values);
  keys.Clear();
  for (auto& line : values.Lines) keys.Add(TStringList::NameOf(line));
}

bool TIniFile::SectionExists(const std::string& section) const {
  return Load()->sections.count(LowerAscii(section)) != 0;
}

bool TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  // Changed on a copy: the file as read stays for other readers until the
  // write has taken place.
  Content c = *Load();
  auto decoded = [&](size_t i) { return c.Decoded(i); };
  SectionRange r = FindSection(c.raw.size(), decoded, section);
  if (!r.found) {
    if (!c.raw.empty() && !TrimBlanks(c.raw.back()).empty()) c.raw.push_back("");
    c.raw.push_back(c.Encoded("[" + section + "]"));
    c.raw.push_back(c.Encoded(key + "=" + value));
  } else {
    bool replaced = false;
    size_t lastContent = r.header;
    for (size_t i = r.first; i < r.last && !replaced; ++i) {
      std::string k, v;
      if (!TrimBlanks(c.raw[i]).empty()) lastContent = i;
      if (KeyValueOf(decoded(i), k, v) && SameTextAscii(k, key)) {
        c.raw[i] = c.Encoded(k + "=" + value);
        replaced = true;
      }
    }
    if (!replaced)
      c.raw.insert(c.raw.begin() + static_cast<long>(lastContent + 1), c.Encoded(key + "=" + value));
  }
  // Written back as it was stored, byte order mark included.
  std::string text = c.byteOrderMark ? kByteOrderMark : "";
  for (auto& line : c.raw) text += line + "\r\n";
  // A new file that holds the mail gateway's password is its owner's alone.
  return Store(text, c.sections.count("m602") != 0 || SameTextAscii(section, "M602"));
}

bool TIniFile::Store(const std::string& text, bool secret) {
  if (memory_) {
    text_ = text;
    memory_ = Parse(text);
    return true;
  }
  cache_.reset();
  // Installed, the settings file is a link to the administrator's copy: the
  // write goes through it.
  if (ReplaceFileContents(fileName_, text, secret ? 0600 : 0666)) return true;
  if (writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
  return false;
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::RestrictToOwnerAndGroup() {
  if (memory_) return true;  // no file anyone could read
  struct stat st {};
  return ::stat(fileName_.c_str(), &st) == 0 && ::chmod(fileName_.c_str(), st.st_mode & 0770) == 0;
}

/*
 * Keeps, per mailbox and unique name, a number and kind, together with a set of numbers in use, a
 * count, the next candidate number and a dirty flag. Register, Prune and KeepOnly change these and
 * mark the registry dirty; Save writes only when it is dirty. The file holds a format line, a
 * "next N" line, then one "number kind mailbox name" line per entry with escaped mailbox and name.
 * Load reads it once through Parse, skipping bad or duplicate lines and raising next_ past every
 * number read, so numbers resume rather than restart. The same byte bound limits both reading and
 * writing.
 */
#include "number_registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <vector>

#include "debug_log.h"
#include "file_io.h"

namespace agentk9 {
namespace {

constexpr const char* kFormatLine = "agentk9-numbers 1";

// Names are written with bytes outside '!'..'~' and '%' as %XX, and an
// empty name (a file called ":2,S") as a lone '%', so a line always holds
// four blank-separated fields.
std::string Escaped(const std::string& text) {
  // Example: "a b%" becomes "a%20b%25". Only the empty name becomes a lone "%", since an escaped
  // '%' is always followed by two hex digits, so Unescaped can map "%" back to empty.
  if (text.empty()) return "%";
  std::string out;
  for (unsigned char c : text) {
    if (c > ' ' && c < 0x7F && c != '%') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> Unescaped(std::string_view text) {
  if (text == "%") return std::string();
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' without two characters after it, as in "%4", makes the whole field, and so its line,
    // invalid.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

bool ParseNumber(std::string_view text, uint32_t& value) {
  // from_chars refuses a sign, a leading blank and a value above UINT32_MAX; the end check refuses
  // trailing text such as "12x".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::optional<MessageKind> KindOfLetter(std::string_view letter) {
  if (letter == "S") return MessageKind::Sms;
  if (letter == "H") return MessageKind::Voice;
  if (letter == "F") return MessageKind::Fax;
  return std::nullopt;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  // Empty fields are skipped, so runs of spaces count as one separator: "5  S 1 a" gives four
  // fields.
  while (start < line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    if (end > start) fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

}  // namespace

bool NumberRegistry::Load(std::string& error) {
  UniqueFd fd = OpenRegularFileAt(AT_FDCWD, path_);
  if (!fd.Valid()) {
    // A missing file is no error: the registry starts empty.
    if (errno == ENOENT) return true;
    error = "cannot open " + path_ + ": " + ErrnoText(errno);
    return false;
  }
  struct stat st {};
  // fstat on the opened descriptor checks the very file that is then read.
  if (fstat(fd.Get(), &st) != 0 || st.st_uid != geteuid()) {
    error = path_ + " belongs to another user";
    return false;
  }
  std::string text;
  // A file already over the bound is not read at all; ReadUpTo can still report Truncated if the
  // file grew after fstat.
  const ReadOutcome read = static_cast<uint64_t>(st.st_size) > maxFileBytes_
                               ? ReadOutcome::Truncated
                               : ReadUpTo(fd.Get(), maxFileBytes_, text);
  if (read == ReadOutcome::Failed) {
    error = "cannot read " + path_ + ": " + ErrnoText(errno);
    return false;
  }
  // SetAside leaves the entries empty and marks the registry dirty, so the next Save writes a
  // fresh file.
  if (read == ReadOutcome::Truncated) return SetAside(error);
  Parse(text);
  // Parsing alone leaves the registry clean, so lines skipped during the load disappear from the
  // file only at a later save.
  dirty_ = false;
  return true;
}

void NumberRegistry::Parse(const std::string& text) {
  size_t start = 0, lineNumber = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ParseLine(text.substr(start, end - start), ++lineNumber);
    start = end + 1;
  }
}

// Read in part, the file could give a number twice; refused, it would stop
// the gateway at every start. Kept aside for a look, the numbers start anew.
bool NumberRegistry::SetAside(std::string& error) {
  const std::string aside = path_ + kSetAsideSuffix;
  if (rename(path_.c_str(), aside.c_str()) != 0) {
    error = path_ + " is larger than " + std::to_string(maxFileBytes_) +
            " bytes and cannot be set aside: " + ErrnoText(errno);
    return false;
  }
  Log(LogLevel::Error, path_ + " is larger than " + std::to_string(maxFileBytes_) +
                           " bytes: set aside as " + aside + ", message numbers start anew");
  dirty_ = true;
  return true;
}

void NumberRegistry::ParseLine(const std::string& line, size_t lineNumber) {
  // The format line is skipped wherever it appears; its position is not checked.
  if (line.empty() || line == kFormatLine) return;
  const std::vector<std::string_view> fields = Fields(line);
  uint32_t number = 0;
  if (fields.size() == 2 && fields[0] == "next" && ParseNumber(fields[1], number)) {
    // next_ is only ever raised here, so it ends at the highest of the "next" lines and the
    // entries.
    if (number > next_) next_ = number;
    return;
  }
  const std::optional<MessageKind> kind =
      fields.size() == 4 ? KindOfLetter(fields[1]) : std::nullopt;
  const std::optional<std::string> mailbox = kind ? Unescaped(fields[2]) : std::nullopt;
  const std::optional<std::string> name = mailbox ? Unescaped(fields[3]) : std::nullopt;
  // Number 0 is refused, and a repeated number or a repeated mailbox and name keeps the first line
  // and skips the later one.
  if (!name || !ParseNumber(fields[0], number) || number == 0 || used_.count(number) ||
      Find(*mailbox, *name)) {
    Log(LogLevel::Error, path_ + " line " + std::to_string(lineNumber) + " skipped");
    return;
  }
  Add(*mailbox, *name, {number, *kind});
  // Example: an entry numbered 41 with next_ at 10 raises next_ to 42; an entry at UINT32_MAX
  // wraps next_ to 1, from where NextFreeNumber searches upward.
  if (number >= next_) next_ = number == UINT32_MAX ? 1 : number + 1;
}

void NumberRegistry::Add(const std::string& mailbox, const std::string& uniqueName,
                         RegisteredMessage message) {
  mailboxes_[mailbox][uniqueName] = message;
  used_.insert(message.Number);
  ++size_;
}

std::optional<RegisteredMessage> NumberRegistry::Find(const std::string& mailbox,
                                                      const std::string& uniqueName) const {
  const auto names = mailboxes_.find(mailbox);
  if (names == mailboxes_.end()) return std::nullopt;
  const auto found = names->second.find(uniqueName);
  if (found == names->second.end()) return std::nullopt;
  return found->second;
}

uint32_t NumberRegistry::NextFreeNumber() {
  while (next_ == 0 || used_.count(next_)) ++next_;
  return next_++;
}

RegisteredMessage NumberRegistry::Register(const std::string& mailbox,
                                           const std::string& uniqueName, MessageKind kind) {
  // A known name returns its existing entry; the kind passed in is then ignored and nothing
  // becomes dirty.
  if (const auto known = Find(mailbox, uniqueName)) return *known;
  const RegisteredMessage registered{NextFreeNumber(), kind};
  Add(mailbox, uniqueName, registered);
  dirty_ = true;
  return registered;
}

void NumberRegistry::Prune(const std::string& mailbox, const std::set<std::string>& stillThere) {
  const auto names = mailboxes_.find(mailbox);
  if (names == mailboxes_.end()) return;
  for (auto entry = names->second.begin(); entry != names->second.end();) {
    if (stillThere.count(entry->first)) {
      ++entry;
      continue;
    }
    // Freeing the number lets NextFreeNumber give it again once next_ comes round to it.
    used_.erase(entry->second.Number);
    entry = names->second.erase(entry);
    --size_;
    dirty_ = true;
  }
  // Removing the emptied mailbox keeps mailboxes_ from holding empty maps.
  if (names->second.empty()) mailboxes_.erase(names);
}

void NumberRegistry::KeepOnly(const std::set<std::string>& mailboxes) {
  for (auto names = mailboxes_.begin(); names != mailboxes_.end();) {
    if (mailboxes.count(names->first)) {
      ++names;
      continue;
    }
    for (const auto& entry : names->second) used_.erase(entry.second.Number);
    size_ -= names->second.size();
    names = mailboxes_.erase(names);
    dirty_ = true;
  }
}

std::string NumberRegistry::Serialized(size_t& leftOut) const {
  // The "next" line comes first and is written even when entries are left out, so a reload resumes
  // numbering from next_.
  std::string text = std::string(kFormatLine) + "\nnext " + std::to_string(next_) + "\n";
  leftOut = 0;
  for (const auto& [mailbox, names] : mailboxes_) {
    const std::string mailboxField = Escaped(mailbox);
    for (const auto& [name, message] : names) {
      const std::string line = std::to_string(message.Number) + ' ' +
                               static_cast<char>(message.Kind) + ' ' + mailboxField + ' ' +
                               Escaped(name) + '\n';
      // A line that does not fit is counted and skipped, but later shorter lines can still fit;
      // lines go in map order, by mailbox, then by name.
      if (text.size() + line.size() > maxFileBytes_)
        ++leftOut;
      else
        text += line;
    }
  }
  return text;
}

void NumberRegistry::ReportLeftOut(size_t leftOut) {
  // Each change between some and none left out is logged once, not at every save.
  if (leftOut > 0 && !leftOutSaid_) {
    Log(LogLevel::Error, path_ + " would pass " + std::to_string(maxFileBytes_) + " bytes: " +
                             std::to_string(leftOut) +
                             " message numbers not kept (those messages get new ones after a "
                             "restart)");
  } else if (leftOut == 0 && leftOutSaid_) {
    Log(LogLevel::Notice, path_ + " holds every message number again");
  }
  leftOutSaid_ = leftOut > 0;
}

bool NumberRegistry::Save(std::string& error) {
  if (!dirty_) return true;
  const size_t slash = path_.rfind('/');
  // A path without '/' refers to the current directory.
  const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash);
  const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  size_t leftOut = 0;
  const std::string text = Serialized(leftOut);
  // On failure dirty_ stays set, so the next Save tries again.
  if (!WriteFileAtomically(folder, name, text, 0600, error)) return false;
  dirty_ = false;
  ReportLeftOut(leftOut);
  // size_ - leftOut is the count of entries actually written.
  Log(LogLevel::Debug, "saved " + std::to_string(size_ - leftOut) + " message numbers");
  return true;
}

}  // namespace agentk9

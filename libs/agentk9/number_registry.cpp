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

constexpr size_t kMaxRegistryBytes = 64u << 20;
constexpr const char* kFormatLine = "agentk9-numbers 1";

// Names are written with bytes outside '!'..'~' and '%' as %XX, so a line
// always holds four blank-separated fields.
std::string Escaped(const std::string& text) {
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
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

bool ParseNumber(std::string_view text, uint32_t& value) {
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
    if (errno == ENOENT) return true;
    error = "cannot open " + path_ + ": " + ErrnoText(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0 || st.st_uid != geteuid()) {
    error = path_ + " belongs to another user";
    return false;
  }
  std::string text;
  if (ReadUpTo(fd.Get(), kMaxRegistryBytes, text) != ReadOutcome::Complete) {
    error = path_ + ": unreadable or larger than 64 MiB";
    return false;
  }
  size_t start = 0, lineNumber = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ParseLine(text.substr(start, end - start), ++lineNumber);
    start = end + 1;
  }
  dirty_ = false;
  return true;
}

void NumberRegistry::ParseLine(const std::string& line, size_t lineNumber) {
  if (line.empty() || line == kFormatLine) return;
  const std::vector<std::string_view> fields = Fields(line);
  uint32_t number = 0;
  if (fields.size() == 2 && fields[0] == "next" && ParseNumber(fields[1], number)) {
    if (number > next_) next_ = number;
    return;
  }
  const std::optional<MessageKind> kind =
      fields.size() == 4 ? KindOfLetter(fields[1]) : std::nullopt;
  const std::optional<std::string> mailbox = kind ? Unescaped(fields[2]) : std::nullopt;
  const std::optional<std::string> name = mailbox ? Unescaped(fields[3]) : std::nullopt;
  if (!name || !ParseNumber(fields[0], number) || number == 0 || used_.count(number) ||
      entries_.count({*mailbox, *name})) {
    Log(LogLevel::Error, path_ + " line " + std::to_string(lineNumber) + " skipped");
    return;
  }
  entries_[{*mailbox, *name}] = {number, *kind};
  used_.insert(number);
  if (number >= next_) next_ = number == UINT32_MAX ? 1 : number + 1;
}

std::optional<RegisteredMessage> NumberRegistry::Find(const std::string& mailbox,
                                                      const std::string& uniqueName) const {
  const auto found = entries_.find({mailbox, uniqueName});
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

uint32_t NumberRegistry::NextFreeNumber() {
  while (next_ == 0 || used_.count(next_)) ++next_;
  return next_++;
}

RegisteredMessage NumberRegistry::Register(const std::string& mailbox,
                                           const std::string& uniqueName, MessageKind kind) {
  const RegisteredMessage registered{NextFreeNumber(), kind};
  entries_[{mailbox, uniqueName}] = registered;
  used_.insert(registered.Number);
  dirty_ = true;
  return registered;
}

void NumberRegistry::ForgetUnless(const std::function<bool(const Key&)>& keep) {
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    if (keep(entry->first)) {
      ++entry;
      continue;
    }
    used_.erase(entry->second.Number);
    entry = entries_.erase(entry);
    dirty_ = true;
  }
}

void NumberRegistry::Prune(const std::string& mailbox, const std::set<std::string>& stillThere) {
  ForgetUnless(
      [&](const Key& key) { return key.first != mailbox || stillThere.count(key.second); });
}

void NumberRegistry::KeepOnly(const std::set<std::string>& mailboxes) {
  ForgetUnless([&](const Key& key) { return mailboxes.count(key.first) > 0; });
}

std::string NumberRegistry::Serialized() const {
  std::string text = std::string(kFormatLine) + "\nnext " + std::to_string(next_) + "\n";
  for (const auto& [key, message] : entries_) {
    text += std::to_string(message.Number) + ' ' + static_cast<char>(message.Kind) + ' ' +
            Escaped(key.first) + ' ' + Escaped(key.second) + '\n';
  }
  return text;
}

bool NumberRegistry::Save(std::string& error) {
  if (!dirty_) return true;
  const size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash);
  const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  if (!WriteFileAtomically(folder, name, Serialized(), 0600, error)) return false;
  dirty_ = false;
  Log(LogLevel::Debug, "saved " + std::to_string(entries_.size()) + " message numbers");
  return true;
}

}  // namespace agentk9

/*
 * Parses the gateway configuration text line by line into one transport setting and a list of
 * mailboxes. ConfigParser tracks the open section and the keys already given in it. It fills a
 * pending mailbox that is checked and appended only when the next header opens or the text ends.
 * The first failing line stops the parse with an error of the form "line N: ...". LoadConfigFile
 * reads at most 1 MiB from the named file and prefixes the path to any error.
 */
#include "config_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "file_io.h"
#include "text_util.h"

namespace agentk9 {
namespace {

constexpr size_t kMaxConfigBytes = 1 << 20;
constexpr size_t kNameCapacity = 59;
constexpr size_t kNumberCapacity = 39;
// Upper bound of sendmail_timeout; the lower bound is 1.
constexpr int kMaxTimeoutSeconds = 3600;

enum class Section { None, Transport, Mailbox };

class ConfigParser {
 public:
  ConfigResult Parse(const std::string& text);

 private:
  bool Fail(const std::string& why) {
    result_.Error = "line " + std::to_string(line_) + ": " + why;
    return false;
  }
  bool HandleLine(std::string_view raw);
  bool OpenSection(std::string_view header);
  bool Assign(const std::string& key, const std::string& value);
  bool AssignTransport(const std::string& key, const std::string& value);
  bool AssignMailbox(const std::string& key, const std::string& value);
  bool CloseMailbox();
  bool Finish();

  ConfigResult result_;
  Section section_ = Section::None;
  // Cleared at every header, so the same key may appear once in each [mailbox] section.
  std::set<std::string> keysOfSection_;
  bool transportSeen_ = false;
  // The mailbox being filled; reset when a [mailbox] header opens, copied into the result by
  // CloseMailbox.
  MailboxConfig mailbox_;
  size_t line_ = 0;
};

std::string Unquoted(std::string value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    return value.substr(1, value.size() - 2);
  return value;
}

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

ConfigResult ConfigParser::Parse(const std::string& text) {
  size_t start = 0;
  // Using <= makes text ending in '\n' yield one last empty line, and empty text one empty line;
  // both are skipped as blank.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++line_;
    if (!HandleLine(std::string_view(text).substr(start, end - start))) return result_;
    start = end + 1;
  }
  if (Finish()) result_.Ok = true;
  return result_;
}

bool ConfigParser::HandleLine(std::string_view raw) {
  const std::string line = TrimBlanks(raw);
  // A comment is recognised only as the first non-blank character, so '#' after a value stays part
  // of it.
  if (line.empty() || line[0] == '#' || line[0] == ';') return true;
  if (HasControlCharacter(line)) return Fail("control character");
  if (line[0] == '[') return OpenSection(line);
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return Fail("expected key = value");
  // Keys are lowercased and matched case-insensitively; values keep their case and lose one pair
  // of surrounding quotes after trimming.
  const std::string key = AsciiLower(TrimBlanks(std::string_view(line).substr(0, equals)));
  const std::string value = Unquoted(TrimBlanks(std::string_view(line).substr(equals + 1)));
  if (section_ == Section::None) return Fail("\"" + key + "\" outside a section");
  // The duplicate check runs before the key is validated, so a repeated unknown key is reported as
  // given twice.
  if (!keysOfSection_.insert(key).second) return Fail("\"" + key + "\" given twice");
  return Assign(key, value);
}

bool ConfigParser::OpenSection(std::string_view header) {
  if (header.back() != ']') return Fail("section header without ']'");
  const std::string name = AsciiLower(TrimBlanks(header.substr(1, header.size() - 2)));
  // An incomplete or duplicate mailbox is reported against the line of the next header, or at
  // Finish against the last line.
  if (section_ == Section::Mailbox && !CloseMailbox()) return false;
  keysOfSection_.clear();
  if (name == "mailbox") {
    section_ = Section::Mailbox;
    mailbox_ = MailboxConfig();
    return true;
  }
  if (name == "transport") {
    if (transportSeen_) return Fail("second [transport] section");
    transportSeen_ = true;
    section_ = Section::Transport;
    return true;
  }
  // An empty header "[]" ends here as an unknown section.
  return Fail("unknown section [" + name + "]");
}

bool ConfigParser::Assign(const std::string& key, const std::string& value) {
  return section_ == Section::Transport ? AssignTransport(key, value) : AssignMailbox(key, value);
}

bool ConfigParser::AssignTransport(const std::string& key, const std::string& value) {
  TransportConfig& t = result_.Config.Transport;
  const std::map<std::string, std::string*> paths = {
      {"sendmail", &t.Sendmail}, {"sms_spool", &t.SmsSpool}, {"mail_spool", &t.MailSpool}};
  if (auto path = paths.find(key); path != paths.end()) {
    // Absolute means only that the value begins with '/'.
    if (!IsAbsolutePath(value)) return Fail(key + " must be an absolute path");
    *path->second = value;
    return true;
  }
  if (key == "sendmail_timeout") {
    int seconds = 0;
    if (!ParseDecimal(value, seconds) || seconds < 1 || seconds > kMaxTimeoutSeconds)
      return Fail("sendmail_timeout must be 1 to 3600 seconds");
    t.SendmailTimeoutSeconds = seconds;
    return true;
  }
  if (key == "from") {
    // Any value is taken, including an empty one.
    t.From = value;
    return true;
  }
  return Fail("unknown key \"" + key + "\" in [transport]");
}

bool ConfigParser::AssignMailbox(const std::string& key, const std::string& value) {
  if (key == "name") {
    if (value.empty() || value.size() > kNameCapacity) return Fail("name must be 1 to 59 bytes");
    mailbox_.Name = value;
  } else if (key == "number") {
    if (value.empty() || value.size() > kNumberCapacity)
      return Fail("number must be 1 to 39 bytes");
    mailbox_.Number = value;
  } else if (key == "maildir") {
    if (!IsAbsolutePath(value)) return Fail("maildir must be an absolute path");
    std::string path = value;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    mailbox_.Maildir = path;
  } else {
    return Fail("unknown key \"" + key + "\" in [mailbox]");
  }
  return true;
}

bool ConfigParser::CloseMailbox() {
  if (mailbox_.Name.empty() || mailbox_.Number.empty() || mailbox_.Maildir.empty())
    return Fail("a [mailbox] needs name, number and maildir");
  // Numbers must be unique across mailboxes; names may repeat.
  for (const MailboxConfig& other : result_.Config.Mailboxes)
    if (other.Number == mailbox_.Number) return Fail("mailbox number " + other.Number + " twice");
  result_.Config.Mailboxes.push_back(mailbox_);
  return true;
}

bool ConfigParser::Finish() {
  // The last mailbox has no following header, so it is checked and appended here.
  if (section_ == Section::Mailbox) return CloseMailbox();
  return true;
}

}  // namespace

ConfigResult ParseConfig(const std::string& text) { return ConfigParser().Parse(text); }

ConfigResult LoadConfigFile(const std::string& path) {
  ConfigResult failed;
  UniqueFd fd = OpenRegularFileAt(AT_FDCWD, path);
  if (!fd.Valid()) {
    failed.Error = "cannot open " + path + ": " + ErrnoText(errno);
    return failed;
  }
  std::string text;
  const ReadOutcome outcome = ReadUpTo(fd.Get(), kMaxConfigBytes, text);
  if (outcome != ReadOutcome::Complete) {
    // Any outcome other than Failed or Complete is taken as the file exceeding kMaxConfigBytes.
    failed.Error = path + (outcome == ReadOutcome::Failed ? ": read error" : ": larger than 1 MiB");
    return failed;
  }
  ConfigResult result = ParseConfig(text);
  // A parse error then reads as "path: line N: ...".
  if (!result.Ok) result.Error = path + ": " + result.Error;
  return result;
}

}  // namespace agentk9

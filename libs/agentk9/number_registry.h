#pragma once
// Stable message numbers: each message, known by its mailbox number and
// its unique Maildir name (the file name without ":2,flags"), keeps one
// 32-bit number for as long as its file exists, across restarts. Kept in
// the work directory as a text file, replaced atomically on each change.
// Entries are held per mailbox, so that the work of a mailbox's read does
// not grow with the messages of the others.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "message_type.h"

namespace agentk9 {

struct RegisteredMessage {
  uint32_t Number = 0;
  MessageKind Kind = MessageKind::Sms;
};

class NumberRegistry {
 public:
  // The bound of the file both ways: no larger file is read, none written.
  static constexpr size_t kMaxFileBytes = 64u << 20;

  // path: the registry file; it need not exist yet.
  explicit NumberRegistry(std::string path, size_t maxFileBytes = kMaxFileBytes)
      : path_(std::move(path)), maxFileBytes_(maxFileBytes) {}

  // False when the file exists but cannot be read or is not ours; lines that
  // cannot be understood are skipped and logged. A file over the bound is
  // set aside as path + kSetAsideSuffix (logged) and the numbers start
  // afresh.
  bool Load(std::string& error);
  // Writes the file when something changed since the last save. When all
  // entries would not fit the bound, those that fit are written (in file
  // order) and the others left out, said once until they fit again.
  bool Save(std::string& error);

  std::optional<RegisteredMessage> Find(const std::string& mailbox,
                                        const std::string& uniqueName) const;
  // A fresh number: never 0, never one in use.
  RegisteredMessage Register(const std::string& mailbox, const std::string& uniqueName,
                             MessageKind kind);
  // Forgets the mailbox's entries whose names are not in stillThere; the
  // other mailboxes' entries are not looked at.
  void Prune(const std::string& mailbox, const std::set<std::string>& stillThere);
  // Forgets every mailbox not in mailboxes.
  void KeepOnly(const std::set<std::string>& mailboxes);

  size_t Size() const { return size_; }

  // Takes the entries of a file's text, as Load does.
  void Parse(const std::string& text);
  // The file's text within the bound; leftOut counts the entries that did
  // not fit.
  std::string Serialized(size_t& leftOut) const;

  static constexpr const char* kSetAsideSuffix = ".too-large";

 private:
  using Names = std::map<std::string, RegisteredMessage>;  // by unique name

  bool SetAside(std::string& error);
  void ParseLine(const std::string& line, size_t lineNumber);
  void Add(const std::string& mailbox, const std::string& uniqueName, RegisteredMessage message);
  uint32_t NextFreeNumber();
  void ReportLeftOut(size_t leftOut);

  std::string path_;
  size_t maxFileBytes_;
  std::map<std::string, Names> mailboxes_;  // by mailbox number
  std::set<uint32_t> used_;
  size_t size_ = 0;
  uint32_t next_ = 1;
  bool dirty_ = false;
  bool leftOutSaid_ = false;
};

}  // namespace agentk9

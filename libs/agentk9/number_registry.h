#pragma once
// Stable message numbers: each message, known by its mailbox number and
// its unique Maildir name (the file name without ":2,flags"), keeps one
// 32-bit number for as long as its file exists, across restarts. Kept in
// the work directory as a text file, replaced atomically on each change.
#include <cstdint>
#include <functional>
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
  // path: the registry file; it need not exist yet.
  explicit NumberRegistry(std::string path) : path_(std::move(path)) {}

  // False when the file exists but cannot be read or is not ours; lines that
  // cannot be understood are skipped and logged.
  bool Load(std::string& error);
  // Writes the file when something changed since the last save.
  bool Save(std::string& error);

  std::optional<RegisteredMessage> Find(const std::string& mailbox,
                                        const std::string& uniqueName) const;
  // A fresh number: never 0, never one in use.
  RegisteredMessage Register(const std::string& mailbox, const std::string& uniqueName,
                             MessageKind kind);
  // Forgets the mailbox's entries whose names are not in stillThere.
  void Prune(const std::string& mailbox, const std::set<std::string>& stillThere);
  // Forgets every mailbox not in mailboxes.
  void KeepOnly(const std::set<std::string>& mailboxes);

  size_t Size() const { return entries_.size(); }

 private:
  using Key = std::pair<std::string, std::string>;  // mailbox number, unique name

  void ParseLine(const std::string& line, size_t lineNumber);
  void ForgetUnless(const std::function<bool(const Key&)>& keep);
  uint32_t NextFreeNumber();
  std::string Serialized() const;

  std::string path_;
  std::map<Key, RegisteredMessage> entries_;
  std::set<uint32_t> used_;
  uint32_t next_ = 1;
  bool dirty_ = false;
};

}  // namespace agentk9

#pragma once
// One look at a mailbox: which messages are there now (not seen, not
// trashed), with their numbers and types, and whether the folders held
// still while they were read.
#include <atomic>
#include <map>
#include <set>
#include <string>

#include "config_file.h"
#include "maildir_folder.h"
#include "number_registry.h"

namespace agentk9 {

struct MessageInfo {
  uint32_t Number = 0;
  MessageKind Kind = MessageKind::Sms;
};

// Present messages by unique name.
using MessageSet = std::map<std::string, MessageInfo>;

// What the folders looked like when a listing was taken.
struct FolderStamp {
  FolderTimes Times;
  timespec TakenAt{};
  uint64_t Signature = 0;
};

struct MailboxScan {
  int Error = 0;        // 0, or a K9_ERR_ number
  bool Stable = false;  // nothing moved in the folders while they were read
  MessageSet Present;
  std::set<std::string> MarkedGone;  // unique names listed with S or T
  FolderStamp Stamp;
};

class MailboxScanner {
 public:
  MailboxScanner(NumberRegistry& registry, const std::atomic<bool>& stop)
      : registry_(registry), stop_(stop) {}

  MailboxScan Scan(const MailboxConfig& mailbox);

  // Whether its folders can be listed.
  bool Readable(const MailboxConfig& mailbox);

  // Whether the folders differ from the stamp. Compares the modification
  // times; when they are too recent to be trusted, compares a listing of
  // the names and, when it matches, renews the stamp's time.
  bool ChangedSince(const MailboxConfig& mailbox, FolderStamp& stamp);

 private:
  struct Chosen {
    const ListedFile* File = nullptr;
    MaildirName Name;
  };
  // Folder times and names now; false (and scan.Error) when they cannot be read.
  bool ListNow(const MailboxConfig& mailbox, MailboxScan& scan, std::vector<ListedFile>& files);
  // Sorts the files into present and marked gone; true when one vanished.
  bool IdentifyAll(const MailboxConfig& mailbox, const std::map<std::string, Chosen>& chosen,
                   MailboxScan& scan);
  // One file per unique name; true when a name was listed more than once.
  bool ChooseFiles(const std::vector<ListedFile>& files, std::map<std::string, Chosen>& chosen);
  // False when the file vanished since it was listed.
  bool Identify(const MailboxConfig& mailbox, const Chosen& file, MessageInfo& info);

  NumberRegistry& registry_;
  const std::atomic<bool>& stop_;
};

}  // namespace agentk9

/*
 * MailboxScanner turns a maildir into a map from unique message names to registry number and kind.
 * Scan records the folder times, lists the files, keeps one file per unique name, then looks up or
 * registers each message and reads the times again. The result is Stable only if nothing moved,
 * vanished or looked like a rename under way, and only a stable scan prunes the registry. Readable
 * and ChangedSince are cheaper checks against a stored stamp of times and listing signature.
 */
#include "mailbox_scan.h"

#include <fcntl.h>

#include <cerrno>

#include "debug_log.h"
#include "file_io.h"
#include "vesta/agentk9.h"

namespace agentk9 {
namespace {

// ECANCELED from the listing means a stop was asked for; every other error is a maildir failure.
int ScanError(int error) { return error == ECANCELED ? K9_ERR_STOPPED : K9_ERR_MAILDIR; }

// Of two files with one unique name (a rename caught half-way), prefer the
// one in cur/ and there the longer flag list: renames move new/ to cur/
// and add flags.
bool Prefer(const ListedFile& candidate, const MaildirName& candidateName,
            const ListedFile& current, const MaildirName& currentName) {
  if (candidate.Folder != current.Folder) return candidate.Folder == Subfolder::Cur;
  // A new/ copy loses to a cur/ copy. Of two cur/ copies with flags "S" and "RS", the "RS" one
  // wins.
  return candidateName.Flags.size() > currentName.Flags.size();
}

}  // namespace

bool MailboxScanner::ChooseFiles(const std::vector<ListedFile>& files,
                                 std::map<std::string, Chosen>& chosen) {
  bool duplicates = false;
  for (const ListedFile& file : files) {
    MaildirName name = SplitMaildirName(file.FileName);
    // try_emplace keeps the first file of a unique name; a later one replaces it only if Prefer
    // says so.
    auto [slot, inserted] = chosen.try_emplace(name.Unique, Chosen{&file, name});
    if (inserted) continue;
    duplicates = true;
    if (Prefer(file, name, *slot->second.File, slot->second.Name)) slot->second = {&file, name};
  }
  return duplicates;
}

bool MailboxScanner::Identify(const MailboxConfig& mailbox, const Chosen& file, MessageInfo& info) {
  // A registered name skips opening the file, so each message is classified once.
  if (const auto known = registry_.Find(mailbox.Number, file.Name.Unique)) {
    info = {known->Number, known->Kind};
    return true;
  }
  const std::string path =
      mailbox.Maildir + "/" + SubfolderName(file.File->Folder) + "/" + file.File->FileName;
  UniqueFd fd = OpenRegularFileAt(AT_FDCWD, path);
  // A file gone since the listing counts as vanished and makes the scan unstable. Other open
  // failures still register the file as SMS.
  if (!fd.Valid() && errno == ENOENT) return false;
  MessageKind kind = MessageKind::Sms;
  if (fd.Valid())
    kind = ClassifyMessageFile(fd.Get(), stop_);
  else
    Log(LogLevel::Error, "cannot read " + path + ", counted as SMS: " + ErrnoText(errno));
  if (stop_.load(std::memory_order_relaxed)) return false;  // typed half-way: not kept
  const RegisteredMessage registered = registry_.Register(mailbox.Number, file.Name.Unique, kind);
  info = {registered.Number, registered.Kind};
  Log(LogLevel::Debug, "mailbox " + mailbox.Number + ": " + file.Name.Unique + " is number " +
                           std::to_string(info.Number) + ", type " + static_cast<char>(kind));
  return true;
}

bool MailboxScanner::ListNow(const MailboxConfig& mailbox, MailboxScan& scan,
                             std::vector<ListedFile>& files) {
  // TakenAt is read before the folder times and the listing, so the stamp never claims a later
  // moment than it saw.
  scan.Stamp.TakenAt = WallClockNow();
  int error = ReadFolderTimes(mailbox.Maildir, scan.Stamp.Times);
  if (!error) error = ListMaildir(mailbox.Maildir, stop_, files);
  if (!error) return true;
  scan.Error = ScanError(error);
  if (error != ECANCELED)
    Log(LogLevel::Error,
        "mailbox " + mailbox.Number + ": cannot read " + mailbox.Maildir + ": " + ErrnoText(error));
  return false;
}

bool MailboxScanner::IdentifyAll(const MailboxConfig& mailbox,
                                 const std::map<std::string, Chosen>& chosen, MailboxScan& scan) {
  bool vanished = false;
  for (const auto& [unique, file] : chosen) {
    if (stop_.load(std::memory_order_relaxed)) break;
    MessageInfo info;
    // A file whose flags mark it gone is not identified and goes to MarkedGone.
    if (FlagsMarkGone(file.Name.Flags))
      scan.MarkedGone.insert(unique);
    else if (Identify(mailbox, file, info))
      scan.Present[unique] = info;
    else
      vanished = true;
  }
  return vanished;
}

MailboxScan MailboxScanner::Scan(const MailboxConfig& mailbox) {
  MailboxScan scan;
  std::vector<ListedFile> files;
  if (!ListNow(mailbox, scan, files)) return scan;
  std::map<std::string, Chosen> chosen;
  const bool duplicates = ChooseFiles(files, chosen);
  const bool vanished = IdentifyAll(mailbox, chosen, scan);
  if (stop_.load(std::memory_order_relaxed)) {
    scan.Error = K9_ERR_STOPPED;
    return scan;
  }
  FolderTimes after;
  const bool moved = ReadFolderTimes(mailbox.Maildir, after) != 0 || !(after == scan.Stamp.Times);
  // Duplicates alone do not break stability unless WithinCoarseWindow holds for the new times and
  // the scan's start.
  const bool racyDuplicates = duplicates && WithinCoarseWindow(after, scan.Stamp.TakenAt);
  scan.Stable = !moved && !vanished && !racyDuplicates;
  // The signature is filled in even for an unstable scan.
  scan.Stamp.Signature = ListingSignature(files);
  if (!scan.Stable) {
    Log(LogLevel::Notice, "mailbox " + mailbox.Number + " changed while it was read");
    return scan;
  }
  std::set<std::string> listedNames;
  for (const auto& entry : chosen) listedNames.insert(entry.first);
  // All chosen names count, including those marked gone, so only numbers of files no longer listed
  // are pruned.
  registry_.Prune(mailbox.Number, listedNames);
  if (duplicates)
    Log(LogLevel::Notice, "mailbox " + mailbox.Number + " holds two files of one message");
  return scan;
}

bool MailboxScanner::Readable(const MailboxConfig& mailbox) {
  FolderTimes times;
  std::vector<ListedFile> files;
  // The listing is made only to test access and is then discarded.
  return ReadFolderTimes(mailbox.Maildir, times) == 0 &&
         ListMaildir(mailbox.Maildir, stop_, files) == 0;
}

bool MailboxScanner::ChangedSince(const MailboxConfig& mailbox, FolderStamp& stamp) {
  FolderTimes now;
  if (ReadFolderTimes(mailbox.Maildir, now) != 0 || !(now == stamp.Times)) return true;
  // Outside the coarse window, equal times count as no change. Inside it, the listing signature is
  // compared and the times are checked again.
  if (!WithinCoarseWindow(now, stamp.TakenAt)) return false;
  const timespec listedAt = WallClockNow();
  std::vector<ListedFile> files;
  if (ListMaildir(mailbox.Maildir, stop_, files) != 0) return true;
  if (ListingSignature(files) != stamp.Signature) return true;
  FolderTimes after;
  if (ReadFolderTimes(mailbox.Maildir, after) != 0 || !(after == now)) return true;
  // Moving TakenAt forward lets a later check skip the listing once the window has passed.
  stamp.TakenAt = listedAt;
  return false;
}

}  // namespace agentk9

#pragma once
// The Maildir side of a mailbox: its new/ and cur/ folders, their file
// names ("unique:2,flags") and their modification times.
#include <time.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace agentk9 {

struct MaildirName {
  std::string Unique;  // the file name up to its ':' info part
  std::string Flags;   // the letters after ":2,"
};

MaildirName SplitMaildirName(const std::string& fileName);
// Seen (S) or trashed (T): for the exchange the message has gone.
bool FlagsMarkGone(const std::string& flags);

enum class Subfolder { New, Cur };
const char* SubfolderName(Subfolder folder);

struct ListedFile {
  Subfolder Folder;
  std::string FileName;
};

struct FolderTimes {
  timespec New{};
  timespec Cur{};
  bool operator==(const FolderTimes& other) const;
};

// 0 on success, else an errno value (ELOOP for a folder that is a
// symbolic link: such a folder is not followed).
int ReadFolderTimes(const std::string& maildir, FolderTimes& times);

// The regular files of new/ and cur/ except dot files, without opening
// any; a folder that is a symbolic link is not followed. 0 on success,
// ECANCELED on a stop, else an errno value.
int ListMaildir(const std::string& maildir, const std::atomic<bool>& stop,
                std::vector<ListedFile>& files);

// The same for any order of the same names.
uint64_t ListingSignature(const std::vector<ListedFile>& files);

timespec WallClockNow();
// Whether a change to a folder after `when` could have left its
// modification time unchanged: file systems stamp folders coarsely.
bool WithinCoarseWindow(const FolderTimes& times, const timespec& when);

}  // namespace agentk9

/*
 * Reads a Maildir's new/ and cur/ folders without following symbolic links: their modification
 * times, and the names of the regular, non-dot files in them. Listing goes through an open
 * directory descriptor and checks the stop flag before each entry. A listing can be reduced to a
 * 64-bit signature that does not depend on the order of its names. Folder times can be compared
 * with the wall clock to tell when a timestamp is too recent to prove that nothing changed. File
 * names are split into a unique part and flags; S or T in the flags marks the message gone.
 */
#include "maildir_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "file_io.h"

namespace agentk9 {
namespace {

// FAT stamps in 2 s steps, most others in a clock tick; 2 s covers both.
constexpr int64_t kCoarseWindowNs = 2'000'000'000;
// Past this many files in one folder the listing stops with EFBIG, so a flooded folder cannot grow
// the vector without bound.
constexpr size_t kMaxFilesPerFolder = 1'000'000;

int64_t Nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// new/ and cur/ are folders of the mailbox itself: a symbolic link there
// could make the agent count (and type, reading them) another user's files.
int StatFolder(const std::string& path, timespec& modified) {
  struct stat st {};
  // lstat reports a link as a link rather than its target, which is what lets the next line refuse
  // it.
  if (lstat(path.c_str(), &st) != 0) return errno;
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  modified = st.st_mtim;
  return 0;
}

bool IsRegularEntry(int dirFd, const dirent& entry) {
  // Some file systems leave d_type as DT_UNKNOWN; fstatat with AT_SYMLINK_NOFOLLOW then decides,
  // so a symbolic link to a file is not counted as one.
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_UNKNOWN) return false;
  struct stat st {};
  return fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

int ListFolder(const std::string& path, Subfolder folder, const std::atomic<bool>& stop,
               std::vector<ListedFile>& files) {
  // O_NOFOLLOW makes the open fail when the folder itself is a symbolic link.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid()) return errno;
  DIR* dir = fdopendir(fd.Get());
  if (!dir) return errno;
  // Once fdopendir succeeds, closedir closes the descriptor, so UniqueFd must let go of it; if
  // fdopendir fails, fd still owns it and closes it. dirFd stays usable for fstatat until
  // closedir.
  const int dirFd = fd.Release();
  int result = 0;
  size_t count = 0;
  for (;;) {
    if (stop.load(std::memory_order_relaxed)) {
      result = ECANCELED;
      break;
    }
    // readdir returns null both at the end and on an error; clearing errno first makes the end
    // give result 0.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (!entry) {
      result = errno;
      break;
    }
    // A leading '.' skips ".", ".." and hidden files alike.
    if (entry->d_name[0] == '.' || !IsRegularEntry(dirFd, *entry)) continue;
    if (++count > kMaxFilesPerFolder) {
      result = EFBIG;
      break;
    }
    files.push_back({folder, entry->d_name});
  }
  closedir(dir);
  return result;
}

}  // namespace

MaildirName SplitMaildirName(const std::string& fileName) {
  const size_t colon = fileName.find(':');
  if (colon == std::string::npos) return {fileName, ""};
  MaildirName name{fileName.substr(0, colon), ""};
  // Flags are only taken from a "2," info part: "abc:2,RS" gives Unique "abc" and Flags "RS",
  // while "abc:1,x" gives Unique "abc" and no flags.
  if (fileName.compare(colon + 1, 2, "2,") == 0) name.Flags = fileName.substr(colon + 3);
  return name;
}

bool FlagsMarkGone(const std::string& flags) {
  return flags.find_first_of("ST") != std::string::npos;
}

const char* SubfolderName(Subfolder folder) { return folder == Subfolder::New ? "new" : "cur"; }

bool FolderTimes::operator==(const FolderTimes& other) const {
  return Nanoseconds(New) == Nanoseconds(other.New) && Nanoseconds(Cur) == Nanoseconds(other.Cur);
}

int ReadFolderTimes(const std::string& maildir, FolderTimes& times) {
  // The new/ error is returned without cur/ being looked at.
  if (const int error = StatFolder(maildir + "/new", times.New)) return error;
  return StatFolder(maildir + "/cur", times.Cur);
}

int ListMaildir(const std::string& maildir, const std::atomic<bool>& stop,
                std::vector<ListedFile>& files) {
  // On an error, files keeps whatever was listed before it.
  files.clear();
  if (const int error = ListFolder(maildir + "/new", Subfolder::New, stop, files)) return error;
  return ListFolder(maildir + "/cur", Subfolder::Cur, stop, files);
}

uint64_t ListingSignature(const std::vector<ListedFile>& files) {
  std::vector<std::string> names;
  names.reserve(files.size());
  for (const ListedFile& file : files)
    names.push_back(SubfolderName(file.Folder) + ("/" + file.FileName));
  // Sorting makes the hash independent of the order readdir gives.
  std::sort(names.begin(), names.end());
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (const std::string& name : names) {
    for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    // The extra multiply hashes a zero byte, so "ab" then "c" and "a" then "bc" give different
    // values.
    hash *= 1099511628211ull;  // a NUL between names
  }
  return hash;
}

timespec WallClockNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

bool WithinCoarseWindow(const FolderTimes& times, const timespec& when) {
  const int64_t latest = std::max(Nanoseconds(times.New), Nanoseconds(times.Cur));
  // Example: the latest folder time is 100.0 s and when is 101.5 s; the difference of 1.5e9 ns is
  // within the window, so true. A when earlier than the folder times gives a negative difference
  // and is also true.
  return Nanoseconds(when) - latest <= kCoarseWindowNs;
}

}  // namespace agentk9

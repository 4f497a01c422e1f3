#include "platform/system/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/system/write_all.h"

namespace {

// The kernel's own limit of links in one path name.
constexpr int kMaxLinkHops = 40;
constexpr int kMaxTemporaryNameTries = 100;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

enum class LinkStep { NotALink, Followed, Failed };

// A relative link's target is taken from the link's folder, as the kernel does.
LinkStep FollowLink(std::string& path) {
  char target[PATH_MAX];
  const ssize_t length = readlink(path.c_str(), target, sizeof target);
  if (length < 0) return errno == EINVAL || errno == ENOENT ? LinkStep::NotALink : LinkStep::Failed;
  if (static_cast<size_t>(length) == sizeof target) {
    errno = ENAMETOOLONG;
    return LinkStep::Failed;
  }
  std::string next(target, static_cast<size_t>(length));
  path = next.front() == '/' ? next : FolderOf(path) + "/" + next;
  return LinkStep::Followed;
}

struct TemporaryFile {
  int fd = -1;
  std::string name;
};

// A new file in the target's folder, so that the rename stays on one file
// system; hidden, and created with mode (less the umask) before a byte is in it.
TemporaryFile CreateBeside(const std::string& target, mode_t mode) {
  static std::atomic<unsigned> counter{0};
  const std::string stem = FolderOf(target) + "/." + NameOf(target) + "." + std::to_string(getpid()) + ".";
  for (int attempt = 0; attempt < kMaxTemporaryNameTries; ++attempt) {
    TemporaryFile file{-1, stem + std::to_string(counter++)};
    file.fd = open(file.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (file.fd >= 0 || errno != EEXIST) return file;
  }
  return {};
}

// Owner and group where the caller may give them: root gives both, anyone a
// group of their own.
bool KeepOwner(int fd, const struct stat& old) {
  return fchown(fd, old.st_uid, old.st_gid) == 0 || fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
}

// The permission bits after the owner, whose change would clear set-id bits.
bool TakeOverPermissions(int fd, const struct stat& old) {
  KeepOwner(fd, old);  // otherwise the file is the caller's own, as any file it creates
  return fchmod(fd, old.st_mode & 07777) == 0;
}

}  // namespace

std::string WriteTargetOf(const std::string& fileName) {
  std::string path = fileName;
  for (int hop = 0;; ++hop) {
    const LinkStep step = FollowLink(path);
    if (step == LinkStep::Failed) return {};
    if (step == LinkStep::NotALink) break;
    if (hop == kMaxLinkHops) {
      errno = ELOOP;
      return {};
    }
  }
  const std::string name = NameOf(path);
  if (name.empty() || name == "." || name == "..") {
    errno = EISDIR;
    return {};
  }
  char folder[PATH_MAX];
  if (!realpath(FolderOf(path).c_str(), folder)) return {};
  const std::string absolute = folder;
  return absolute == "/" ? "/" + name : absolute + "/" + name;
}

bool ReplaceFileContents(const std::string& fileName, const std::string& bytes, mode_t newFileMode) {
  const std::string target = WriteTargetOf(fileName);
  if (target.empty()) return false;
  struct stat old {};
  const bool existed = stat(target.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) {
    errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
    return false;
  }

  // Nobody but the owner may read the copy until it has the target's own
  // permissions, and those it has before the first byte.
  TemporaryFile temporary = CreateBeside(target, existed ? 0600 : newFileMode);
  if (temporary.fd < 0) return false;
  bool written = (!existed || TakeOverPermissions(temporary.fd, old)) && WriteAll(temporary.fd, bytes) &&
                 fsync(temporary.fd) == 0;
  written = close(temporary.fd) == 0 && written;
  if (written && std::rename(temporary.name.c_str(), target.c_str()) == 0) return true;
  const int failure = errno;
  unlink(temporary.name.c_str());
  errno = failure;
  return false;
}

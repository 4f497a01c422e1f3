/*
 * Checks ReplaceFileContents, WriteTargetOf and TIniFile's writes when the settings path is a
 * symbolic link. The link itself stays as it was, and the file it finally points to is rewritten
 * with its permissions, owner and group kept. The copy written beside that file is never readable
 * by others, and a failure sets errno and leaves every link and folder entry unchanged. Each test
 * gets a fresh temporary tree with "opt" and "etc", and its working folder is moved to an
 * unrelated folder.
 */
#include "platform/system/file_replace.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/system/ini_file.h"

namespace fs = std::filesystem;

// The installed layout in small: the program's folder holds a link to the
// settings file in another folder.
class FileReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs the writable buffer of pattern.
    std::string pattern = (fs::temp_directory_path() / "file-replace-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "opt");
    fs::create_directories(root_ / "etc");
    // Relative links must be read from their own folder, never from here.
    fs::create_directories(root_ / "elsewhere/deeper");
    // Saved so TearDown can leave the tree before removing it; otherwise the working folder would
    // be a deleted one.
    previousFolder_ = fs::current_path();
    fs::current_path(root_ / "elsewhere/deeper");
  }
  void TearDown() override {
    fs::current_path(previousFolder_);
    fs::remove_all(root_);
  }

  // Binary mode keeps the "\r\n" line ends byte for byte.
  static void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Every entry of the folders, to see that no temporary or stray file stays behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const char* folder : {"opt", "etc", "elsewhere/deeper"})
      for (const auto& entry : fs::directory_iterator(root_ / folder))
        names.push_back(std::string(folder) + "/" + entry.path().filename().string());
    // Sorted so comparisons do not depend on the order in which directories list their entries.
    std::sort(names.begin(), names.end());
    return names;
  }
  static mode_t Mode(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits.
    return st.st_mode & 07777;
  }

  fs::path previousFolder_;
  fs::path root_;
  // Both paths are relative to root_.
  fs::path link_ = "opt/vesta-agent.INI";
  fs::path target_ = "etc/vesta-agent.INI";
};

struct LinkLayout {
  const char* name;
  const char* linkText;        // what the link in opt/ says
  const char* middleLinkText;  // when set: opt/middle.INI is a second link, saying this
  bool targetExists;
};

class WriteThroughLink : public FileReplaceTest, public ::testing::WithParamInterface<LinkLayout> {};

TEST_P(WriteThroughLink, TheLinkStaysAndItsTargetGetsTheNewLine) {
  const LinkLayout& layout = GetParam();
  if (layout.targetExists) Write(root_ / target_, "; admin's comment\r\n[Set]\r\nPort=/dev/ttyUSB0:19200,N,8,1\r\n");
  // "ABSOLUTE" is replaced by the absolute target path, which exists only once root_ is made.
  const std::string linkText = std::string(layout.linkText) == "ABSOLUTE" ? (root_ / target_).string() : layout.linkText;
  fs::create_symlink(linkText, root_ / link_);
  // For the two-link layouts, opt/vesta-agent.INI points to middle.INI in opt, which points on to
  // ../etc/vesta-agent.INI.
  if (layout.middleLinkText) fs::create_symlink(layout.middleLinkText, root_ / "opt/middle.INI");

  // The new key is appended after the existing lines, keeping the comment and the "\r\n" ends. A
  // dangling link gets a new target holding only the section and key.
  ASSERT_TRUE(TIniFile((root_ / link_).string()).WriteString("Set", "Lang", "Cz"));
  ASSERT_TRUE(fs::is_symlink(root_ / link_));
  EXPECT_EQ(fs::read_symlink(root_ / link_).string(), linkText);
  ASSERT_FALSE(fs::is_symlink(root_ / target_));
  EXPECT_EQ(Read(root_ / target_), layout.targetExists
                                       ? "; admin's comment\r\n[Set]\r\nPort=/dev/ttyUSB0:19200,N,8,1\r\nLang=Cz\r\n"
                                       : "[Set]\r\nLang=Cz\r\n");
  EXPECT_EQ(TIniFile((root_ / link_).string()).ReadString("Set", "Lang", ""), "Cz");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, WriteThroughLink,
    ::testing::Values(LinkLayout{"Absolute", "ABSOLUTE", nullptr, true},
                      LinkLayout{"Relative", "../etc/vesta-agent.INI", nullptr, true},
                      LinkLayout{"DanglingAbsolute", "ABSOLUTE", nullptr, false},
                      LinkLayout{"DanglingRelative", "../etc/vesta-agent.INI", nullptr, false},
                      LinkLayout{"ThroughASecondLink", "middle.INI", "../etc/vesta-agent.INI", true},
                      LinkLayout{"DanglingThroughASecondLink", "middle.INI", "../etc/vesta-agent.INI", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileReplaceTest, TheTargetKeepsItsPermissionsOwnerAndGroup) {
  Write(root_ / target_, "[Set]\r\n");
  ASSERT_EQ(chmod((root_ / target_).c_str(), 0640), 0);
  // Only root may give a file away; others keep the permission bits alone.
  const bool root = geteuid() == 0;
  // The owner and group are set and checked only when running as root.
  if (root) {
    ASSERT_EQ(chown((root_ / target_).c_str(), 4321, 8765), 0);
  }
  fs::create_symlink(root_ / target_, root_ / link_);

  ASSERT_TRUE(TIniFile((root_ / link_).string()).WriteString("Set", "Lang", "De"));

  // A mode of 0640 must come through the rewrite unchanged.
  EXPECT_EQ(Mode(root_ / target_), 0640u);
  if (root) {
    struct stat st {};
    ASSERT_EQ(stat((root_ / target_).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
  }
}

// The installed settings: the service's user and the administrators share
// the file through its group; a secret in it shuts out everyone else only.
TEST_F(FileReplaceTest, RestrictingASecretKeepsTheGroupAndTheLink) {
  Write(root_ / target_, "[M602]\r\n");
  ASSERT_EQ(chmod((root_ / target_).c_str(), 0664), 0);
  fs::create_symlink("../etc/vesta-agent.INI", root_ / link_);

  // 0664 becomes 0660: only the bits for others are cleared, and the link is kept.
  EXPECT_TRUE(TIniFile((root_ / link_).string()).RestrictToOwnerAndGroup());

  EXPECT_EQ(Mode(root_ / target_), 0660u);
  EXPECT_TRUE(fs::is_symlink(root_ / link_));
  // A missing file cannot be restricted and reports false.
  EXPECT_FALSE(TIniFile((root_ / "etc/missing.INI").string()).RestrictToOwnerAndGroup());
}

TEST_F(FileReplaceTest, APlainFileKeepsItsPermissionsAndANewOneGetsTheUsualOnes) {
  Write(root_ / target_, "[Set]\r\n");
  ASSERT_EQ(chmod((root_ / target_).c_str(), 0664), 0);
  ASSERT_TRUE(ReplaceFileContents((root_ / target_).string(), "[Set]\r\nLang=Eng\r\n"));
  EXPECT_EQ(Mode(root_ / target_), 0664u);
  EXPECT_EQ(Read(root_ / target_), "[Set]\r\nLang=Eng\r\n");

  const mode_t previous = umask(022);
  // Under umask 022 a new file gets 0644, the usual 0666 less the masked bits.
  const bool created = ReplaceFileContents((root_ / "etc/new.INI").string(), "x");
  umask(previous);
  ASSERT_TRUE(created);
  EXPECT_EQ(Mode(root_ / "etc/new.INI"), 0644u);
  // Only the two real files remain, with no temporary copy beside them.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"etc/new.INI", "etc/vesta-agent.INI"}));
}

// The copy written beside the target is never readable by others, not even
// for a moment: caught as it is created, and for a new settings file that
// holds the mail password, for good.
TEST_F(FileReplaceTest, TheCopyHasItsFinalPermissionsBeforeAByteIsWritten) {
  const mode_t previous = umask(022);
  TIniFile fresh((root_ / "etc/fresh.INI").string());
  // Writing key Heslo in section M602 to a new file gives 0600, while an ordinary key under the
  // same umask gives 0644.
  EXPECT_TRUE(fresh.WriteString("M602", "Heslo", "scrambled"));
  EXPECT_EQ(Mode(root_ / "etc/fresh.INI"), 0600u) << "a new file holding the password";
  TIniFile plain((root_ / "etc/plain.INI").string());
  EXPECT_TRUE(plain.WriteString("Set", "Lang", "Eng"));
  EXPECT_EQ(Mode(root_ / "etc/plain.INI"), 0644u);

  Write(root_ / target_, "[M602]\r\nHeslo=x\r\n");
  ASSERT_EQ(chmod((root_ / target_).c_str(), 0640), 0);
  // The watcher stats every file created in "etc" as soon as inotify reports it, which catches the
  // copy at its creation. Each replace writes 1 MiB so the copy exists long enough to be seen.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, (root_ / "etc").c_str(), IN_CREATE), 0);
  std::atomic<bool> done{false};
  std::vector<mode_t> seen;
  std::thread watcher([&] {
    alignas(inotify_event) char buffer[4096];
    // The read is non-blocking, so the loop polls until done is set, and gives up after 20000
    // reads.
    for (int i = 0; i < 20000 && !done; ++i) {
      const ssize_t n = read(watch, buffer, sizeof buffer);
      if (n <= 0) continue;
      for (char* p = buffer; p < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        struct stat st {};
        // A copy already renamed away cannot be stat'ed and is skipped.
        if (event->len > 0 && stat((root_ / "etc" / event->name).c_str(), &st) == 0)
          seen.push_back(st.st_mode & 07777);
        // Events vary in length: a fixed header followed by len bytes of name.
        p += sizeof(inotify_event) + event->len;
      }
    }
  });
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(ReplaceFileContents((root_ / target_).string(), std::string(1 << 20, 'x')));
  done = true;
  watcher.join();
  close(watch);
  umask(previous);
  // No mode seen during the replaces may grant others any bit.
  for (mode_t mode : seen) EXPECT_EQ(mode & 07, 0u) << std::oct << mode;
  EXPECT_EQ(Mode(root_ / target_), 0640u);
}

TEST_F(FileReplaceTest, WhatCannotBeWrittenFailsAndLeavesEverythingAsItWas) {
  struct Case {
    const char* name;
    void (*arrange)(const fs::path& root);
    // 0640 is the mode the target was given before the replaces.
    int error;  // errno afterwards, for the user to be told
  };
  const Case cases[] = {
      {"links in a loop",
       [](const fs::path& root) {
         fs::create_symlink("loop.INI", root / "opt/vesta-agent.INI");
         fs::create_symlink("vesta-agent.INI", root / "opt/loop.INI");
       },
       ELOOP},
      {"a dangling link into a missing folder",
       [](const fs::path& root) { fs::create_symlink(root / "missing/vesta-agent.INI", root / "opt/vesta-agent.INI"); },
       ENOENT},
      {"a link to a folder", [](const fs::path& root) { fs::create_symlink(root / "etc", root / "opt/vesta-agent.INI"); },
       EISDIR},
      {"a link to something else than a file",
       [](const fs::path& root) {
         ASSERT_EQ(mkfifo((root / "etc/pipe").c_str(), 0600), 0);
         fs::create_symlink(root / "etc/pipe", root / "opt/vesta-agent.INI");
       },
       EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange(root_);
    const std::string linkText = fs::read_symlink(root_ / link_).string();
    const std::vector<std::string> entries = Entries();

    // Cleared first so a value left over from an earlier call cannot match.
    errno = 0;
    EXPECT_FALSE(ReplaceFileContents((root_ / link_).string(), "[Set]\r\nLang=Cz\r\n"));
    EXPECT_EQ(errno, c.error);

    EXPECT_TRUE(fs::is_symlink(root_ / link_));
    EXPECT_EQ(fs::read_symlink(root_ / link_).string(), linkText);
    EXPECT_EQ(Entries(), entries);
    // Empties "opt" and "etc" so the next case can create its own links under the same names.
    for (const char* folder : {"opt", "etc"}) {
      for (const auto& entry : fs::directory_iterator(root_ / folder)) fs::remove(entry.path());
    }
  }
}

TEST_F(FileReplaceTest, TheWriteTargetIsAbsoluteAndFollowsEveryLink) {
  fs::create_symlink("../etc/vesta-agent.INI", root_ / "opt/middle.INI");
  fs::create_symlink("middle.INI", root_ / link_);
  // The temporary folder may itself be reached through links, so the expected paths start from its
  // canonical form.
  const std::string real = fs::canonical(root_).string();
  EXPECT_EQ(WriteTargetOf((root_ / link_).string()), real + "/etc/vesta-agent.INI");
  // ".." is resolved, and a file not yet created in an existing folder still has a target.
  EXPECT_EQ(WriteTargetOf((root_ / "opt/../etc/plain.INI").string()), real + "/etc/plain.INI");
  // A folder that does not exist gives an empty target.
  EXPECT_EQ(WriteTargetOf((root_ / "missing/x.INI").string()), "");
}

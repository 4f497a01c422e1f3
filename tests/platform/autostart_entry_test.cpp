/*
 * Checks TAutostartEntry, which writes, recognizes and deletes a desktop entry in an autostart
 * folder, and its UserFolder, which picks that folder from the environment. Each fixture test
 * works in its own temporary folder that TearDown removes, so Set has to create the missing
 * "config/autostart" folders itself. AutostartEntryText is checked on its own for the quoting of
 * the Exec line. IsSet is fed hand-written files to show which contents count as an entry.
 */
#include "platform/system/autostart_entry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class Autostart : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test processes running at the same time from sharing
  // one folder.
  void SetUp() override { dir_ = fs::temp_directory_path() / ("vesta-autostart-" + std::to_string(getpid())); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Folder() const { return (dir_ / "config" / "autostart").string(); }
  std::string Read(const std::string& path) const {
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
  }
  fs::path dir_;
};

}  // namespace

TEST_F(Autostart, OnWritesTheEntryCreatingItsFolderAndOffDeletesIt) {
  TAutostartEntry entry(Folder());
  EXPECT_FALSE(entry.IsSet());
  TSystemError e;
  // Set returns false on failure and fills e, whose Text is printed when the assertion fails.
  ASSERT_TRUE(entry.Set(true, "/opt/vesta-agent/vesta-agent", e)) << e.Text;
  EXPECT_TRUE(entry.IsSet());
  EXPECT_EQ(Read(entry.FileName()),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Vesta Agent\n"
            "Comment=Starts Vesta Agent hidden in the tray\n"
            "Exec=\"/opt/vesta-agent/vesta-agent\" /hide\n"
            "Icon=vesta-agent\n"
            "Terminal=false\n");
  EXPECT_EQ(entry.FileName(), Folder() + "/VestaAgent.desktop");
  ASSERT_TRUE(entry.Set(true, "/opt/vesta-agent/vesta-agent", e)) << "written again over itself";
  ASSERT_TRUE(entry.Set(false, "", e));
  EXPECT_FALSE(fs::exists(entry.FileName()));
  EXPECT_TRUE(entry.Set(false, "", e)) << "an entry already gone is no error";
  // The folder must be empty after the entry is deleted, so no temporary file from either write
  // was left beside it.
  EXPECT_EQ(fs::directory_iterator(Folder()) == fs::directory_iterator(), true) << "no temporary files left";
}

// In the file text, '%' becomes "%%", while '$', '"' and '`' get two backslashes before them. A
// backslash becomes four, and a line break becomes the two characters backslash and n. The C++
// literals double every backslash again.
TEST_F(Autostart, ExecQuotesThePathAsDesktopEntriesRequire) {
  struct Case {
    const char* Executable;
    const char* Exec;
  } cases[] = {
      {"/home/jan/Vesta Agent/vesta-agent", "Exec=\"/home/jan/Vesta Agent/vesta-agent\" /hide\n"},
      {"/srv/100%/vesta-agent", "Exec=\"/srv/100%%/vesta-agent\" /hide\n"},
      {"/srv/$HOME/a\"b`c/agent", "Exec=\"/srv/\\\\$HOME/a\\\\\"b\\\\`c/agent\" /hide\n"},
      {"/srv/back\\slash/agent", "Exec=\"/srv/back\\\\\\\\slash/agent\" /hide\n"},
      {"/srv/line\nbreak/agent", "Exec=\"/srv/line\\nbreak/agent\" /hide\n"},
  };
  for (const Case& c : cases) EXPECT_NE(AutostartEntryText(c.Executable).find(c.Exec), std::string::npos) << c.Executable;
}

// An entry counts only inside the "[Desktop Entry]" group, with a non-empty Exec, and not when
// Hidden=true. Spaces around '=' are accepted. An empty file or an Exec only under another group
// does not count.
TEST_F(Autostart, AnEntryCountsWithACommandAndWhenNotHidden) {
  struct Case {
    const char* Text;
    bool Set;
  } cases[] = {
      {"[Desktop Entry]\nExec=/x/vesta-agent /hide\n", true},
      {"[Desktop Entry]\nExec = /x/vesta-agent\nHidden=false\n", true},
      {"[Desktop Entry]\nExec=/x/vesta-agent /hide\nHidden=true\n", false},
      {"[Desktop Entry]\nExec=\n", false},
      {"[Desktop Entry]\nName=Vesta Agent\n", false},
      {"[Desktop Action Hide]\nExec=/x/vesta-agent\n", false},
      {"", false},
  };
  fs::create_directories(Folder());
  TAutostartEntry entry(Folder());
  for (const Case& c : cases) {
    // Every case overwrites the same entry file, so each result depends only on that case's text.
    std::ofstream(entry.FileName()) << c.Text;
    EXPECT_EQ(entry.IsSet(), c.Set) << c.Text;
  }
}

// A plain file named "config" sits where a folder has to be created, so Set fails with ENOTDIR. An
// empty folder name, as for a user without a home folder, fails as well.
TEST_F(Autostart, AFolderThatCannotBeMadeIsAnError) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "config") << "a file where the folder should be";
  TSystemError e;
  EXPECT_FALSE(TAutostartEntry(Folder()).Set(true, "/x/vesta-agent", e));
  EXPECT_EQ(e.Code, ENOTDIR);
  EXPECT_FALSE(TAutostartEntry("").Set(true, "/x/vesta-agent", e)) << "no home folder";
}

// XDG_CONFIG_HOME is used only when it is an absolute path; otherwise the folder is HOME plus
// "/.config/autostart". With neither variable set the result is empty.
TEST(AutostartFolder, FollowsXdgConfigHomeThenHome) {
  struct Case {
    const char* ConfigHome;
    const char* Home;
    const char* Folder;
  } cases[] = {
      {"/cfg", "/home/jan", "/cfg/autostart"},
      {nullptr, "/home/jan", "/home/jan/.config/autostart"},
      {"relative", "/home/jan", "/home/jan/.config/autostart"},
      {nullptr, nullptr, ""},
  };
  auto setOrUnset = [](const char* name, const char* value) {
    value ? setenv(name, value, 1) : unsetenv(name);
  };
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // Copied before the loop because setenv and unsetenv may change the storage that getenv's
  // pointers refer to.
  const std::string savedConfigHome = configHome ? configHome : "", savedHome = home ? home : "";
  for (const Case& c : cases) {
    setOrUnset("XDG_CONFIG_HOME", c.ConfigHome);
    setOrUnset("HOME", c.Home);
    EXPECT_EQ(TAutostartEntry::UserFolder(), c.Folder);
  }
  // Restores each variable, and unsets the ones that were unset when the test began.
  setOrUnset("XDG_CONFIG_HOME", configHome ? savedConfigHome.c_str() : nullptr);
  setOrUnset("HOME", home ? savedHome.c_str() : nullptr);
}

// The library's file helpers, which every read of a mailbox, the
// configuration and the numbers file and every spool file go through:
// bounded reads that tell a complete file from a cut one, opening regular
// files only (a planted FIFO must not hang the agent), and files that
// appear under their final name only when complete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "agentk9_fixture.h"
#include "file_io.h"

namespace {

using agentk9::OpenRegularFileAt;
using agentk9::ReadOutcome;
using agentk9::ReadUpTo;
using agentk9::WriteFileAtomically;

// Larger than the helper's own buffer, so a read takes several rounds.
constexpr size_t kBound = 40000;

TEST(ReadUpTo, TellsACompleteFileFromOneCutAtTheBound) {
  struct Case {
    size_t FileBytes, MaxBytes;
    ReadOutcome Outcome;
    size_t Kept;
  } cases[] = {
      {0, kBound, ReadOutcome::Complete, 0},
      {kBound - 1, kBound, ReadOutcome::Complete, kBound - 1},
      {kBound, kBound, ReadOutcome::Complete, kBound},
      {kBound + 1, kBound, ReadOutcome::Truncated, kBound},
      {3 * kBound, kBound, ReadOutcome::Truncated, kBound},
      {0, 0, ReadOutcome::Complete, 0},
      {1, 0, ReadOutcome::Truncated, 0},
  };
  TempFolder temp;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.FileBytes) + " bytes, bound " + std::to_string(c.MaxBytes));
    std::string content(c.FileBytes, 'x');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
    const std::string path = temp.Path() + "/file";
    WriteFile(path, content);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string out = "kept:";
    EXPECT_EQ(ReadUpTo(fd, c.MaxBytes, out), c.Outcome);
    close(fd);
    EXPECT_EQ(out, "kept:" + content.substr(0, c.Kept)) << "appended, never more than the bound";
  }
}

TEST(ReadUpTo, AFailedReadIsNoCompleteFile) {
  std::string out;
  EXPECT_EQ(ReadUpTo(-1, 10, out), ReadOutcome::Failed);
  EXPECT_TRUE(out.empty());
}

// Run in a child, so that an open which blocks ends the child, not the test.
bool OpensWithinASecond(const std::string& path, bool& opened) {
  const pid_t child = fork();
  if (child == 0) _exit(OpenRegularFileAt(AT_FDCWD, path).Valid() ? 0 : 1);
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (waitpid(child, &status, WNOHANG) == child) {
      opened = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return false;
}

TEST(OpenRegularFileAt, OpensRegularFilesOnlyAndNeverWaits) {
  TempFolder temp;
  const std::string base = temp.Path() + "/";
  WriteFile(base + "file", "text");
  ASSERT_EQ(mkfifo((base + "fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink((base + "file").c_str(), (base + "link").c_str()), 0);
  std::filesystem::create_directory(base + "folder");
  const std::pair<const char*, bool> cases[] = {
      {"file", true}, {"fifo", false}, {"link", false}, {"folder", false}, {"missing", false}};
  for (const auto& [name, regular] : cases) {
    SCOPED_TRACE(name);
    bool opened = !regular;
    ASSERT_TRUE(OpensWithinASecond(base + name, opened)) << "the open waited";
    EXPECT_EQ(opened, regular);
  }
}

TEST(WriteFileAtomically, WritesOrReplacesTheWholeFileAndLeavesNothingElse) {
  TempFolder temp;
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(temp.Path(), "out", "first", 0644, error)) << error;
  ASSERT_TRUE(WriteFileAtomically(temp.Path(), "out", "second, longer", 0644, error)) << error;
  EXPECT_EQ(ReadFile(temp.Path() + "/out"), "second, longer");
  EXPECT_EQ(FileNames(temp.Path()), std::vector<std::string>{"out"}) << "no hidden copy left";
}

TEST(WriteFileAtomically, AFailureSaysWhyAndLeavesNoHiddenCopy) {
  TempFolder temp;
  // The final name is taken by a folder that is not empty: the rename fails.
  std::filesystem::create_directories(temp.Path() + "/out/inside");
  struct Case {
    std::string Folder;
    const char* Why;
  } cases[] = {{temp.Path(), "cannot rename to "}, {temp.Path() + "/missing", "cannot create "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Folder);
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(c.Folder, "out", "content", 0644, error));
    EXPECT_EQ(error.rfind(c.Why, 0), 0u) << error;
    EXPECT_NE(error.find(": "), std::string::npos) << "with the system's reason: " << error;
  }
  EXPECT_EQ(FileNames(temp.Path()), std::vector<std::string>{"out"});
  EXPECT_TRUE(std::filesystem::is_directory(temp.Path() + "/out/inside"));
}

}  // namespace

/*
 * Tests AppendBillingRecord and LastBillingLine. An append adds a CR LF-ended line and creates the
 * file if needed, and it fails without writing when the file is flock-locked or its folder is
 * missing. Through injected BillingFileCalls, an append must write, fsync and close in that order;
 * it undoes the line when the sync fails but keeps it when only the close fails. LastBillingLine
 * gives the final line without its CR LF, or "" for an empty or missing file.
 */
#include "codec/billing_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST(BillingFile, RecordsAreAppendedAsCrLfLinesAndTheFileIsCreated) {
  std::string path = (std::filesystem::temp_directory_path() / ("bill-" + std::to_string(getpid()))).string();
  std::filesystem::remove(path);
  EXPECT_TRUE(AppendBillingRecord(path, "first;201"));
  EXPECT_TRUE(AppendBillingRecord(path, "second;202"));
  EXPECT_EQ(ReadAll(path), "first;201\r\nsecond;202\r\n");
  std::filesystem::remove(path);
}

TEST(BillingFile, ALockedOrUnreachableFileFailsAndWritesNothing) {
  std::string path = (std::filesystem::temp_directory_path() / ("bill-lock-" + std::to_string(getpid()))).string();
  std::ofstream(path) << "";
  int holder = open(path.c_str(), O_RDONLY);
  // An exclusive flock held on another descriptor makes the append fail instead of waiting, and
  // the file stays empty.
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  EXPECT_FALSE(AppendBillingRecord(path, "record"));
  close(holder);
  EXPECT_EQ(ReadAll(path), "");
  // A folder that does not exist makes the open fail, so the call returns false.
  EXPECT_FALSE(AppendBillingRecord("/nonexistent-dir/DATA.NEW", "record"));
  std::filesystem::remove(path);
}

namespace {
// Each test replaces what it makes fail and counts the calls in order.
std::vector<std::string> calls;
bool failFsync = false, failClose = false;

// Each hook records its name in calls and forwards to the real system call, so a test can check
// the order. failFsync and failClose turn the matching hook into an EIO failure, and the close
// hook still closes the descriptor before it reports the error.
const BillingFileCalls kTracingCalls{
    [](int fd, const void* data, size_t count) {
      calls.push_back("write");
      return write(fd, data, count);
    },
    [](int fd) {
      calls.push_back("fsync");
      if (failFsync) {
        errno = EIO;
        return -1;
      }
      return fsync(fd);
    },
    [](int fd, off_t length) {
      calls.push_back("ftruncate");
      return ftruncate(fd, length);
    },
    [](int fd) {
      calls.push_back("close");
      const int result = close(fd);
      if (failClose) {
        errno = EIO;
        return -1;
      }
      return result;
    },
};

class BillingDurability : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    failFsync = failClose = false;
    path_ = (std::filesystem::temp_directory_path() / ("bill-sync-" + std::to_string(getpid()))).string();
    // Every test starts from a file holding one complete line, so an undone append can be told
    // apart from a truncated file.
    std::ofstream(path_, std::ios::binary) << "old\r\n";
  }
  void TearDown() override { std::filesystem::remove(path_); }
  std::string path_;
};
}  // namespace

TEST_F(BillingDurability, TheLineIsSyncedBeforeTheAppendCounts) {
  EXPECT_TRUE(AppendBillingRecord(path_, "new", kTracingCalls));
  // The append counts only after the data has been synced; close comes last.
  EXPECT_EQ(calls, (std::vector<std::string>{"write", "fsync", "close"}));
  EXPECT_EQ(ReadAll(path_), "old\r\nnew\r\n");
}

TEST_F(BillingDurability, ALineThatCannotBeSyncedIsUndoneAndFails) {
  failFsync = true;
  EXPECT_FALSE(AppendBillingRecord(path_, "new", kTracingCalls));
  // The unsynced line is taken off again, so the file is left exactly as it was.
  EXPECT_EQ(ReadAll(path_), "old\r\n");
}

// Asked for again, the record would be in the file twice.
TEST_F(BillingDurability, ACloseErrorAfterASyncedLineDoesNotUndoTheAppend) {
  failClose = true;
  EXPECT_TRUE(AppendBillingRecord(path_, "new", kTracingCalls));
  EXPECT_EQ(ReadAll(path_), "old\r\nnew\r\n");
}

TEST(BillingFile, FullDeviceFailsAndLastLineReadsTheFileEnd) {
  // /dev/full opens, but every write to it fails for lack of space, so the append reports false.
  EXPECT_FALSE(AppendBillingRecord("/dev/full", "record"));
  const std::string path =
      (std::filesystem::temp_directory_path() / ("bill-last-" + std::to_string(getpid()))).string();
  // The cases cover an empty file, one and two lines, a last line without CR LF, and a
  // 255-character line after a 2000-character one, so the last line must be found past a long
  // earlier line.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"one\r\n", "one"},
      {"one\r\ntwo\r\n", "two"},
      {"one\r\ntwo", "two"},
      {std::string(2000, 'x') + "\r\n" + std::string(255, 'y') + "\r\n", std::string(255, 'y')},
  };
  for (const auto& [content, last] : cases) {
    std::ofstream(path, std::ios::binary) << content;
    EXPECT_EQ(LastBillingLine(path), last) << content.size();
  }
  std::filesystem::remove(path);
  // Once the file is removed, the missing file reads as an empty last line.
  EXPECT_EQ(LastBillingLine(path), "");
}

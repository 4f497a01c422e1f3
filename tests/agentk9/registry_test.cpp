// The parts of the library whose bounds are too large to reach through its
// functions in a test: the numbers file's bound at save, and a group's
// count beyond 16 bits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "agentk9_fixture.h"
#include "number_registry.h"
#include "record_block.h"

namespace {

using agentk9::MessageKind;
using agentk9::NumberRegistry;

// Forty registrations are meant to overflow the 400-byte bound, so Save writes only part of them.
// The reload loop checks that the entries kept are the earliest ones, message-100 up to
// message-(100+Size()-1), each with the number it first got.
TEST(NumberRegistryBound, SaveKeepsTheNumbersThatFitAndLoadReadsThemBack) {
  TempFolder temp;
  const std::string path = temp.Path() + "/numbers";
  constexpr size_t kBound = 400;
  NumberRegistry registry(path, kBound);
  std::vector<uint32_t> numbers;
  for (int i = 0; i < 40; ++i)
    numbers.push_back(registry.Register("201", "message-" + std::to_string(100 + i),
                                        MessageKind::Sms).Number);
  std::string error;
  ASSERT_TRUE(registry.Save(error)) << error;
  EXPECT_LE(std::filesystem::file_size(path), kBound);

  NumberRegistry reloaded(path, kBound);
  ASSERT_TRUE(reloaded.Load(error)) << error;
  EXPECT_GT(reloaded.Size(), 0u);
  // A size strictly below forty shows that the bound really cut entries off, not just that the
  // file fit.
  EXPECT_LT(reloaded.Size(), numbers.size()) << "not all fit";
  for (int i = 0; i < static_cast<int>(reloaded.Size()); ++i) {
    const auto kept = reloaded.Find("201", "message-" + std::to_string(100 + i));
    ASSERT_TRUE(kept) << i;
    EXPECT_EQ(numbers[i], kept->Number);
  }
  // A number registered after the reload must differ from all forty, the dropped ones included, so
  // numbers are not given out again.
  const uint32_t fresh = reloaded.Register("201", "message-new", MessageKind::Fax).Number;
  EXPECT_EQ(std::find(numbers.begin(), numbers.end(), fresh), numbers.end())
      << "a number left out is not given again";
}

TEST(NumberRegistryBound, FileOverTheBoundAtLoadIsSetAside) {
  TempFolder temp;
  const std::string path = temp.Path() + "/numbers";
  // The 500 '#' characters after the two header lines put the file past the 400-byte bound before
  // Load reads it.
  WriteFile(path, "agentk9-numbers 1\nnext 9\n" + std::string(500, '#') + "\n");
  NumberRegistry registry(path, 400);
  std::string error;
  // Load still succeeds: the oversized file is moved to the path plus kSetAsideSuffix, and the
  // registry starts out empty.
  ASSERT_TRUE(registry.Load(error)) << error;
  EXPECT_EQ(0u, registry.Size());
  EXPECT_TRUE(std::filesystem::exists(path + NumberRegistry::kSetAsideSuffix));
  ASSERT_TRUE(registry.Save(error)) << error;
  EXPECT_LE(std::filesystem::file_size(path), 400u) << "a fresh file in its place";
}

// 70000 messages in one group are more than a 16-bit count holds. The count field must stay at
// 65535, while ReadBlock still finds all 70000 message entries in the block.
TEST(RecordBlock, CountSaturatesAt65535WithEveryMessageListed) {
  agentk9::ReportedMailbox mailbox{"Reception", "201", 0, {}};
  mailbox.Groups.push_back({MessageKind::Sms, {}});
  for (uint32_t number = 1; number <= 70000; ++number)
    mailbox.Groups[0].Messages.push_back({0, number});
  std::vector<uint8_t> block;
  ASSERT_EQ(0, agentk9::BuildRecordBlock({mailbox}, block));
  const std::vector<MailboxView> list =
      ReadBlock(block.data(), static_cast<uint32_t>(block.size()));
  ASSERT_EQ(1u, list.size());
  ASSERT_EQ(1u, list[0].Groups.size());
  EXPECT_EQ(65535, list[0].Groups[0].Count);
  EXPECT_EQ(70000u, list[0].Groups[0].Messages.size());
}

}  // namespace

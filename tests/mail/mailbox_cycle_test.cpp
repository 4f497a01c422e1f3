// The mailbox cycle: what the mail-gateway library reports turned into the
// exchange's message counts.
#include <gtest/gtest.h>

#include "codec/data.h"
#include "fake_k9.h"
#include "mail/mail602.h"

namespace {
// Second field of a message in a fake mailbox's list, marking that message as reported gone.
constexpr uint32_t kGone = 2;

class MailboxCycle : public ::testing::Test {
 protected:
  // Decodes the mailbox list into data_ so that entries 0 and 1 exist before any test reads or
  // sets counts.
  void SetUp() override {
    // The exchange's mailbox extensions 21 and 305.
    std::vector<uint8_t> list = {0, 14, 0, 2, 1, 0, 0, 3, 10, 5, 0};
    data_.MailboxListData(cmDecode, list.data(), static_cast<int>(list.size()));
  }
  TMail602& Mail() {
    // Built on first use so a test can change fields before the cycle runs. The log hook records
    // "tag text", and the section-text hook renders number n as "Tn:", so an error with text 300
    // appears as "!Err T300:". extent_ is read at each call, so setting it mid-test takes effect.
    if (!mail_)
      mail_ = std::make_unique<TMail602>(
          FakeK9::Functions(),
          TMailHooks{[this](const std::string& tag, const std::string& text) { log_.push_back(tag + " " + text); },
                     [](SectionTextNumber n) { return "T" + std::to_string(n) + ":"; }, [this] { return extent_; },
                     nullptr, nullptr, nullptr});
    return *mail_;
  }
  // SMS, voice, fax of extension 21 (entry 0) or 305 (entry 1).
  std::vector<int> Counts(int entry) const {
    const TMailboxEntry& e = data_.FMailboxes.Entry(entry);
    return {e.Sms, e.Voice, e.Fax};
  }
  bool Cycle(const std::vector<FakeMailbox>& list) {
    // Installs the fake's list block, runs one ReadMailboxChanges, and returns its result; the
    // tests treat true as a packet going out.
    k9_.List = BuildBlock(list);
    return Mail().ReadMailboxChanges(data_);
  }
  FakeK9 k9_;
  TData data_;
  std::unique_ptr<TMail602> mail_;
  std::vector<std::string> log_;
  // The tests that expect per-mailbox "Name:… Tel:…" log lines set this to true first.
  bool extent_ = false;
};

// Mailbox 21 with two SMS and a fax, as a full read gives it.
const FakeMailbox kFull21 = {"Novak", "21", 0, {{'S', 2, {{1}, {2}}}, {'F', 1, {{3}}}}};
}  // namespace

// A new gateway starts with a full read, so no quick check is made. Extension 305's preset 9s are
// cleared because it is not listed. The three known messages are the two SMS and the fax.
TEST_F(MailboxCycle, TheFirstCycleReadsEverythingAndSetsTheCounts) {
  data_.AddMailboxCounts("305", 9, 9, 9, 0);
  ASSERT_TRUE(Cycle({kFull21}));
  EXPECT_EQ(Counts(0), (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(Counts(1), (std::vector<int>{0, 0, 0})) << "a mailbox not listed is cleared";
  EXPECT_EQ(k9_.Calls, (std::vector<std::string>{"read 1", "confirm all"}));
  EXPECT_FALSE(Mail().FullReadDue);
  EXPECT_EQ(Mail().KnownMessages.size(), 3u);
}

// Trace from {2, 0, 1}: the new fax 4 raises Fax to 2. Gone message 2 arrived as SMS and lowers
// SMS to 1, and gone message 3 arrived as fax and lowers Fax back to 1. Message 99 was never known
// and changes nothing, giving {1, 0, 1}.
TEST_F(MailboxCycle, ChangesAreAddedAndAGoneMessageCountsAgainstTheTypeItArrivedWith) {
  ASSERT_TRUE(Cycle({kFull21}));
  k9_.Calls.clear();
  // A new fax in a fax group; SMS 2 and the fax 3 reported gone in one
  // group of another type; a gone message never counted.
  ASSERT_TRUE(Cycle({{"Novak", "21", 0,
                      {{'F', 0, {{4}}}, {'H', 0, {{2, kGone}, {3, 4}, {99, kGone}}}}}}));
  EXPECT_EQ(k9_.Calls, (std::vector<std::string>{"quick", "read 3", "confirm all"}));
  EXPECT_EQ(Counts(0), (std::vector<int>{1, 0, 1}));
}

// Both known SMS go while the count is already 0; the result stays 0 instead of dropping to -2.
TEST_F(MailboxCycle, CountsNeverGoBelowZero) {
  Mail().FullReadDue = false;
  Mail().KnownMessages = {{'S', 1}, {'S', 2}};
  ASSERT_TRUE(Cycle({{"Novak", "21", 0, {{'S', 0, {{1, kGone}, {2, kGone}}}}}}));
  EXPECT_EQ(Counts(0), (std::vector<int>{0, 0, 0}));
}

// With QuickResult 0 the quick check reports no change, so nothing is read, confirmed or logged,
// and false is returned.
TEST_F(MailboxCycle, NothingChangedSendsNothing) {
  Mail().FullReadDue = false;
  k9_.QuickResult = 0;
  EXPECT_FALSE(Cycle({kFull21}));
  EXPECT_EQ(k9_.Calls, (std::vector<std::string>{"quick"}));
  EXPECT_TRUE(log_.empty());
}

// 305's five-of-each counts are replaced by what the reread returns: two 'H' messages counted as
// voice, shown as hlas:2. Extension 21 then adds SMS 12 to its earlier two. The reread and its own
// confirmation come between the read and the final confirm.
TEST_F(MailboxCycle, AMailboxToReadAgainIsSetAndConfirmedOnItsOwn) {
  ASSERT_TRUE(Cycle({kFull21}));
  k9_.Calls.clear();
  extent_ = true;
  data_.SetMailboxCounts("305", 5, 5, 5, 0);
  k9_.Reread = BuildBlock({{"Svoboda", "305", 0, {{'H', 0, {{10}, {11}}}}}});
  ASSERT_TRUE(Cycle({{"Svoboda", "305", K9_STATUS_READ_AGAIN, {}}, {"Novak", "21", 0, {{'S', 0, {{12}}}}}}));
  EXPECT_EQ(k9_.Calls, (std::vector<std::string>{"quick", "read 3", "reread 1", "confirm one", "confirm all"}));
  EXPECT_EQ(Counts(1), (std::vector<int>{0, 2, 0})) << "set, not added";
  EXPECT_EQ(Counts(0), (std::vector<int>{3, 0, 1})) << "the next mailbox is read as changes again";
  EXPECT_EQ(log_, (std::vector<std::string>{"!Err T300:", "Name:Svoboda Tel:305 sms:0,fax:0,hlas:2",
                                            "Name:Novak Tel:21 sms:1,fax:0,hlas:0"}));
}

// The reread's return code 8 is logged after text 301. The mailbox is still confirmed once, and
// 21's new fax is counted.
TEST_F(MailboxCycle, AFailedReReadIsLoggedAndTheOthersAreStillTaken) {
  Mail().FullReadDue = false;
  k9_.RereadResult = 8;
  ASSERT_TRUE(Cycle({{"Svoboda", "305", K9_STATUS_READ_AGAIN, {}}, {"Novak", "21", 0, {{'F', 0, {{5}}}}}}));
  EXPECT_EQ(log_, (std::vector<std::string>{"!Err T301:8"}));
  EXPECT_EQ(k9_.Count("confirm one"), 1);
  EXPECT_EQ(Counts(0), (std::vector<int>{0, 0, 1}));
}

// Number 999 matches no table entry, so no count changes, but with extent_ set it is still logged.
TEST_F(MailboxCycle, AnUnknownNumberChangesNoCountButIsLogged) {
  extent_ = true;
  ASSERT_TRUE(Cycle({{"Host", "999", 0, {{'S', 1, {{1}}}}}}));
  EXPECT_EQ(Counts(0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(log_, (std::vector<std::string>{"Name:Host Tel:999 sms:1,fax:0,hlas:0"}));
}

// Read error 42 is logged after text 399. The cycle still returns true and sets FullReadDue, so
// the next cycle reads in full and confirms all.
TEST_F(MailboxCycle, AListReadErrorMakesTheNextCycleAFullRead) {
  Mail().FullReadDue = false;
  k9_.ReadResult = 42;
  EXPECT_TRUE(Cycle({kFull21})) << "the packet still goes out";
  EXPECT_EQ(log_, (std::vector<std::string>{"!Err T399:42"}));
  EXPECT_TRUE(Mail().FullReadDue);
  k9_.ReadResult = 0;
  k9_.Calls.clear();
  ASSERT_TRUE(Cycle({kFull21}));
  EXPECT_EQ(k9_.Calls, (std::vector<std::string>{"read 1", "confirm all"}));
  EXPECT_EQ(Counts(0), (std::vector<int>{2, 0, 1}));
  // Read in full again, the same messages are known once.
  Mail().FullReadDue = true;
  ASSERT_TRUE(Cycle({kFull21}));
  EXPECT_EQ(Mail().KnownMessages.size(), 3u);
}

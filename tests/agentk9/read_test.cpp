// Full reads, change reads and their confirmations on real Maildir trees.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "agentk9_fixture.h"

namespace {

// Flag bits the tests expect: kRemoved for a message that left the mailbox, kMarkedGone for one
// that stayed but was flagged seen.
constexpr uint32_t kRemoved = 0x2, kMarkedGone = 0x4;

class ReadTest : public Agentk9Test {
 protected:
  // 201: voice 2, fax 1, SMS 2 waiting, one SMS seen and one trashed;
  // 202: one SMS.
  void SetUp() override {
    // Base set-up first, then Init and the deliveries this fixture describes.
    Agentk9Test::SetUp();
    ASSERT_EQ(0, Init());
    voice_ = {Box("201").Deliver(sample::Voice()), Box("201").Deliver(sample::Voice())};
    fax_ = Box("201").Deliver(sample::Fax());
    sms_ = {Box("201").Deliver(sample::Sms()), Box("201").Deliver(sample::Sms())};
    Box("201").SetFlags(sms_[1], "");  // read by a mail client but not opened: still waiting
    // Flagged S, seen: not counted as waiting.
    Box("201").SetFlags(Box("201").Deliver(sample::Sms()), "S");
    // Flagged T, trashed: not counted either.
    Box("201").SetFlags(Box("201").Deliver(sample::Sms()), "FT");
    Box("202").Deliver(sample::Sms());
  }

  // The full read, confirmed; the numbers of 201 by unique name.
  std::map<std::string, uint32_t> ReadAllConfirmed() {
    const std::vector<MailboxView> list = ReadAll();
    EXPECT_EQ(0, Confirm());
    std::map<std::string, uint32_t> numbers;
    const MailboxView* box = FindMailbox(list, "201");
    // Returns an empty map when 201 is not listed; callers check for the size 5.
    if (!box) return numbers;
    // Numbers come in registration order within a type: delivery order here.
    const std::vector<uint32_t> voices = box->NumbersOf('H', 0), smses = box->NumbersOf('S', 0);
    // Numbers are paired with unique names only when the counts are exactly as delivered;
    // otherwise the map stays empty and the caller's size check fails.
    if (voices.size() == 2 && smses.size() == 2 && box->NumbersOf('F', 0).size() == 1) {
      numbers = {{voice_[0], voices[0]},
                 {voice_[1], voices[1]},
                 {sms_[0], smses[0]},
                 {sms_[1], smses[1]},
                 {fax_, box->NumbersOf('F', 0)[0]}};
    }
    return numbers;
  }

  std::vector<std::string> voice_, sms_;
  std::string fax_;
};

// 201 holds 2 H, 1 F and 2 S and 202 one S; the seen and trashed messages are not counted, each
// group's count equals its message list, a full read sets no flags, and every number across both
// mailboxes is distinct and non-zero.
TEST_F(ReadTest, FullReadCountsEachTypeOfWaitingMessages) {
  const std::vector<MailboxView> list = ReadAll();
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ("Reception", list[0].Name);
  EXPECT_EQ("201", list[0].Number);
  EXPECT_EQ("202", list[1].Number);
  EXPECT_EQ(0, list[0].Status);
  EXPECT_EQ(2, list[0].CountOf('H'));
  EXPECT_EQ(1, list[0].CountOf('F'));
  EXPECT_EQ(2, list[0].CountOf('S'));
  EXPECT_EQ(1, list[1].CountOf('S'));
  EXPECT_EQ(0, list[1].CountOf('H'));
  for (const MailboxView& box : list)
    for (const GroupView& group : box.Groups) {
      EXPECT_EQ(group.Count, group.Messages.size());
      for (const MessageView& message : group.Messages) EXPECT_EQ(0u, message.Flags);
    }
  std::vector<uint32_t> all = list[0].AllNumbers();
  const std::vector<uint32_t> second = list[1].AllNumbers();
  all.insert(all.end(), second.begin(), second.end());
  std::sort(all.begin(), all.end());
  // After sorting, adjacent_find finds any duplicate.
  EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end())) << "numbers are unique";
  EXPECT_EQ(all.end(), std::find(all.begin(), all.end(), 0u));
}

TEST_F(ReadTest, ChangeReadReportsArrivalsAndDepartures) {
  const std::map<std::string, uint32_t> numbers = ReadAllConfirmed();
  ASSERT_EQ(5u, numbers.size());
  EXPECT_EQ(0, RychlyTestZmenVeSchrankach());

  // A new fax, the removal of sms_[0] and the seen flag on voice_[1] make three changes in 201
  // only.
  const std::string newFax = Box("201").Deliver(sample::Fax());
  Box("201").Remove(sms_[0]);
  Box("201").SetFlags(voice_[1], "S");
  EXPECT_NE(0, RychlyTestZmenVeSchrankach());

  const std::vector<MailboxView> list = ReadChanges();
  ASSERT_EQ(1u, list.size()) << "only the mailbox that changed";
  const MailboxView& box = list[0];
  EXPECT_EQ("201", box.Number);
  EXPECT_EQ(0, box.Status);
  ASSERT_EQ(1u, box.NumbersOf('F', 0).size());
  const std::vector<uint32_t> all = box.AllNumbers();
  EXPECT_EQ(0, std::count(all.begin(), all.end(), numbers.at(fax_))) << "the old fax is no news";
  EXPECT_EQ(std::vector<uint32_t>{numbers.at(sms_[0])}, box.NumbersOf('S', kRemoved));
  EXPECT_EQ(std::vector<uint32_t>{numbers.at(voice_[1])}, box.NumbersOf('H', kMarkedGone));
  // Three entries in all: the new fax with flags 0, sms_[0] with kRemoved, voice_[1] with
  // kMarkedGone.
  EXPECT_EQ(3u, all.size());

  EXPECT_EQ(0, Confirm());
  EXPECT_EQ(0, RychlyTestZmenVeSchrankach());
  EXPECT_TRUE(ReadChanges().empty());
}

// Without confirmation the quick test keeps reporting and a second change read repeats the same
// numbers.
TEST_F(ReadTest, UnconfirmedChangesAreReportedAgain) {
  ReadAllConfirmed();
  Box("202").Deliver(sample::Voice());
  const std::vector<MailboxView> first = ReadChanges();
  ASSERT_EQ(1u, first.size());
  const std::vector<uint32_t> reported = first[0].NumbersOf('H', 0);
  ASSERT_EQ(1u, reported.size());

  EXPECT_NE(0, RychlyTestZmenVeSchrankach()) << "still changed: not confirmed";
  const std::vector<MailboxView> again = ReadChanges();
  ASSERT_EQ(1u, again.size());
  EXPECT_EQ(reported, again[0].NumbersOf('H', 0));

  EXPECT_EQ(0, Confirm());
  EXPECT_TRUE(ReadChanges().empty());
}

// The fax is moved out, a change read is left unconfirmed, and the file comes back: the next read
// reports the old number as removed and a different number for the same file.
TEST_F(ReadTest, MessageThatLeftAndCameBackUnconfirmedIsOldGoneAndNewCome) {
  const std::map<std::string, uint32_t> numbers = ReadAllConfirmed();
  const std::string file = Box("201").FileOf(fax_);
  const std::string aside = temp_.Path() + "/aside";
  std::filesystem::rename(file, aside);
  ASSERT_EQ(1u, ReadChanges().size());  // not confirmed: its number is given up
  std::filesystem::rename(aside, file);
  const std::vector<MailboxView> list = ReadChanges();
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(std::vector<uint32_t>{numbers.at(fax_)}, list[0].NumbersOf('F', kRemoved));
  const std::vector<uint32_t> fresh = list[0].NumbersOf('F', 0);
  ASSERT_EQ(1u, fresh.size());
  EXPECT_NE(numbers.at(fax_), fresh[0]);
}

// Confirmation must receive the head of the last list read: a pointer one byte off is refused as
// not pending, a null one as an argument error, and neither confirms anything; the right head
// confirms once only.
TEST_F(ReadTest, ConfirmationMustHandBackTheHeadOfTheLastListRead) {
  ReadAllConfirmed();
  Box("202").Deliver(sample::Fax());
  ReadChanges();
  TK9Mailbox* wrong = reinterpret_cast<TK9Mailbox*>(reinterpret_cast<char*>(head_) + 1);
  EXPECT_EQ(K9_ERR_NOT_PENDING, PotvrdPreneseniZmenVeSchrankach(&wrong));
  EXPECT_EQ(K9_ERR_ARGUMENT, PotvrdPreneseniZmenVeSchrankach(nullptr));
  EXPECT_NE(0, RychlyTestZmenVeSchrankach()) << "nothing was confirmed";
  EXPECT_EQ(0, Confirm());
  EXPECT_EQ(K9_ERR_NOT_PENDING, Confirm()) << "a read is confirmed once";
  EXPECT_EQ(0, RychlyTestZmenVeSchrankach());
}

// Confirmed numbers are identical after Restart, and a message arriving later gets a number none
// of the old ones had.
TEST_F(ReadTest, NumbersStayAcrossARestart) {
  const std::map<std::string, uint32_t> before = ReadAllConfirmed();
  ASSERT_EQ(5u, before.size());
  Restart();
  const std::map<std::string, uint32_t> after = ReadAllConfirmed();
  EXPECT_EQ(before, after);

  Box("201").Deliver(sample::Sms());
  const std::vector<MailboxView> list = ReadChanges();
  ASSERT_EQ(1u, list.size());
  const std::vector<uint32_t> fresh = list[0].NumbersOf('S', 0);
  ASSERT_EQ(1u, fresh.size());
  for (const auto& [name, number] : before) EXPECT_NE(number, fresh[0]) << name;
}

TEST_F(ReadTest, DamagedNumberFileNeverGivesANumberTwice) {
  const std::map<std::string, uint32_t> before = ReadAllConfirmed();
  DeInicializaceK9Komunikace();
  // Without its "next" line and with one entry garbled, and mailbox 201
  // gone from the configuration.
  const std::string path = workDirectory_ + "/agentk9-" + std::to_string(geteuid()) + ".numbers";
  std::string text = ReadFile(path), kept;
  std::istringstream lines(text);
  bool garbled = false;
  for (std::string line; std::getline(lines, line);) {
    // Every line starting with "next " is dropped.
    if (line.starts_with("next ")) continue;
    // Prefixes x to the first line holding " 201 " and voice_[0]'s unique name, garbling that
    // entry.
    if (!garbled && line.find(" 201 " + voice_[0]) != std::string::npos) {
      line = "x" + line;
      garbled = true;
    }
    kept += line + "\n";
  }
  ASSERT_TRUE(garbled) << text;
  WriteFile(path, kept);
  Restart();
  const std::vector<MailboxView> list = ReadAll();
  ASSERT_EQ(2u, list.size());
  const std::vector<uint32_t> numbers = list[0].AllNumbers();
  const std::set<uint32_t> after(numbers.begin(), numbers.end());
  // Five distinct numbers in 201: the edit made no number repeat.
  ASSERT_EQ(5u, after.size()) << "no number twice";
  for (const auto& [name, number] : before) {
    if (name != voice_[0]) {
      EXPECT_EQ(1u, after.count(number)) << name << " kept its number";
    }
  }
  EXPECT_EQ(0u, after.count(before.at(voice_[0]))) << "a fresh number for the garbled entry";
  // 202's SMS must not share a number with 201's messages.
  EXPECT_EQ(0u, after.count(list[1].AllNumbers().at(0)));

  DeInicializaceK9Komunikace();
  // Reconfigured with mailbox 202 only; after Restart the entries of 201 must be gone from the
  // numbers file.
  WriteConfig("", {{"Sales", "202"}});
  Restart();
  EXPECT_EQ(std::string::npos, ReadFile(path).find(" 201 ")) << "entries of a mailbox let go";
}

// The numbers file sits in the work directory, named after the effective user id like the lock
// file.
std::string NumbersFile(const std::string& workDirectory) {
  return workDirectory + "/agentk9-" + std::to_string(geteuid()) + ".numbers";
}

TEST_F(ReadTest, NumberFileOverItsBoundIsSetAsideAndNumbersStartAnew) {
  ReadAllConfirmed();
  DeInicializaceK9Komunikace();
  const std::string path = NumbersFile(workDirectory_);
  // 64u << 20 is 67 108 864 bytes; one byte more is just over the bound the test expects.
  const auto tooLarge = static_cast<std::uintmax_t>((64u << 20) + 1);
  std::filesystem::resize_file(path, tooLarge);  // sparse: cheap
  Restart();
  // The oversized file is set aside under .too-large with its size unchanged and a small fresh
  // file takes its place.
  EXPECT_EQ(tooLarge, std::filesystem::file_size(path + ".too-large"));
  EXPECT_LT(std::filesystem::file_size(path), 4096u) << "a fresh file";
  const std::vector<MailboxView> list = ReadAll();
  ASSERT_EQ(2u, list.size());
  std::vector<uint32_t> numbers = list[0].AllNumbers();
  numbers.push_back(list[1].AllNumbers().at(0));
  std::sort(numbers.begin(), numbers.end());
  // 5 numbers from 201 plus 1 from 202, all distinct.
  EXPECT_EQ(6u, numbers.size());
  EXPECT_EQ(numbers.end(), std::adjacent_find(numbers.begin(), numbers.end()));
  EXPECT_EQ(0, Confirm());
}

// Names with colons, blanks, percent signs and a tab each keep their number after Restart, so the
// numbers file keeps such names apart.
TEST_F(ReadTest, OddFileNamesKeepTheirNumbersAcrossARestart) {
  const std::vector<std::string> odd = {":2,", "with blank:2,", "100%:2,", "%41:2,", "tab\tx"};
  for (const std::string& name : odd) WriteFile(Box("202").Path() + "/cur/" + name, sample::Sms());
  const std::vector<uint32_t> before = ReadAll()[1].AllNumbers();
  // The odd files plus the SMS 202 already holds.
  ASSERT_EQ(odd.size() + 1, before.size());
  EXPECT_EQ(0, Confirm());
  Restart();
  EXPECT_EQ(before, ReadAll()[1].AllNumbers());
}

// The parameter names the folder of 201, cur or new, that is replaced by a symlink to another
// Maildir.
class LinkedFolderTest : public ReadTest, public ::testing::WithParamInterface<const char*> {};

// Through the linked folder a fax would be visible, yet the full read lists 201 as
// K9_STATUS_READ_AGAIN with no fax counted, and a full read of 201 alone fails with
// K9_ERR_MAILDIR.
TEST_P(LinkedFolderTest, IsNotFollowed) {
  Maildir elsewhere(temp_.Path() + "/elsewhere");
  elsewhere.SetFlags(elsewhere.Deliver(sample::Fax()), "");  // one in cur/
  elsewhere.Deliver(sample::Fax());                          // one in new/
  const std::string folder = Box("201").Path() + "/" + GetParam();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory_symlink(elsewhere.Path() + "/" + GetParam(), folder);
  std::vector<MailboxView> list = ReadAll();
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(K9_STATUS_READ_AGAIN, list[0].Status);
  EXPECT_EQ(0, list[0].CountOf('F'));
  TK9Mailbox* current = head_;
  TK9ReadRequest request{};
  request.Mode = K9_READ_ALL;
  EXPECT_EQ(K9_ERR_MAILDIR, NactiZmenyVeSchrance(&current, &request, head_));
}

INSTANTIATE_TEST_SUITE_P(Agentk9, LinkedFolderTest, ::testing::Values("cur", "new"));

// A reader that lists a folder while a mail client renames a message sees
// the old and the new name of it.
struct HalfWayRename {
  const char* Name;
  bool FromNew;  // moved from new/ to cur/, else renamed within cur/
};

void PrintTo(const HalfWayRename& c, std::ostream* os) { *os << c.Name; }

class RenameRaceTest : public ReadTest, public ::testing::WithParamInterface<HalfWayRename> {};

// A copy flagged S in cur/ while the original still exists shows one message under two names, as a
// rename caught half way; 201 is asked to be read again and 202 is read as usual.
TEST_P(RenameRaceTest, AsksForAFullReadOfThatMailboxAlone) {
  ReadAllConfirmed();
  // sms_[0] lies in new/, sms_[1] was moved to cur/ in SetUp.
  const std::string unique = GetParam().FromNew ? sms_[0] : sms_[1];
  const std::string old = Box("201").FileOf(unique);
  std::filesystem::copy_file(old, Box("201").Path() + "/cur/" + unique + ":2,S");
  Box("202").Deliver(sample::Sms());

  std::vector<MailboxView> list;
  ASSERT_EQ(0, Read(K9_READ_CHANGES, list));
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(K9_STATUS_READ_AGAIN, list[0].Status);
  EXPECT_TRUE(list[0].Groups.empty());
  EXPECT_EQ(0, list[1].Status) << "the other mailbox is read as usual";
  EXPECT_EQ(1u, list[1].NumbersOf('S', 0).size());

  TK9Mailbox* current = head_;
  TK9ReadRequest request{};
  request.Mode = K9_READ_ALL;
  // A full read of 201 alone goes into a block of its own and counts the message once, as seen;
  // confirming it and then the list leaves no change once the old name is removed.
  ASSERT_EQ(0, NactiZmenyVeSchrance(&current, &request, head_));
  ASSERT_NE(head_, current) << "a block of its own";
  const std::vector<MailboxView> reread = ReadBlock(current);
  ASSERT_EQ(1u, reread.size());
  EXPECT_EQ("201", reread[0].Number);
  EXPECT_EQ(0, reread[0].Status);
  EXPECT_EQ(2, reread[0].CountOf('H'));
  EXPECT_EQ(1, reread[0].CountOf('F'));
  EXPECT_EQ(1, reread[0].CountOf('S')) << "the message counts once, under its newer name: seen";
  EXPECT_EQ("202", ReadBlock(head_)[1].Number) << "the list block is still valid";
  EXPECT_EQ(0, PotvrdPreneseniZmenVeSchrance(&current));
  EXPECT_EQ(0, Confirm());

  std::filesystem::remove(old);  // the rename completes
  EXPECT_TRUE(ReadChanges().empty()) << "the full re-read is what was confirmed";
}

INSTANTIATE_TEST_SUITE_P(Agentk9, RenameRaceTest,
                         ::testing::Values(HalfWayRename{"WithinCur", false},
                                           HalfWayRename{"FromNewToCur", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A fax arrives after the change read and before the re-read of 202; the re-read counts it, and
// once both are confirmed nothing remains, so the re-read's state wins over the list read's.
TEST_F(ReadTest, ReReadOfAListedMailboxOutranksTheListRead) {
  ReadAllConfirmed();
  Box("202").Deliver(sample::Voice());
  ReadChanges();
  ASSERT_NE(nullptr, head_);
  Box("202").Deliver(sample::Fax());  // after the list read, before the re-read
  TK9Mailbox* current = head_;
  TK9ReadRequest request{};
  request.Mode = K9_READ_ALL;
  ASSERT_EQ(0, NactiZmenyVeSchrance(&current, &request, head_));
  EXPECT_EQ(1, ReadBlock(current)[0].CountOf('F'));
  EXPECT_EQ(0, PotvrdPreneseniZmenVeSchrance(&current));
  EXPECT_EQ(0, Confirm());
  EXPECT_TRUE(ReadChanges().empty()) << "the fax was counted by the re-read";
}

// With 202 moved away the change read asks for a full read, which fails with K9_ERR_MAILDIR and
// leaves current unchanged; after both confirmations the failure counts as reported. Moved back,
// 202 is again asked to be read in full and its SMS is counted.
TEST_F(ReadTest, UnreadableMailboxIsReportedOnceUntilItCanBeReadAgain) {
  ReadAllConfirmed();
  std::filesystem::rename(Box("202").Path(), temp_.Path() + "/moved");
  ASSERT_NE(0, RychlyTestZmenVeSchrankach());
  std::vector<MailboxView> list;
  ASSERT_EQ(0, Read(K9_READ_CHANGES, list));
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(K9_STATUS_READ_AGAIN, list[0].Status);

  TK9Mailbox* current = head_;
  TK9ReadRequest request{};
  request.Mode = K9_READ_ALL;
  EXPECT_EQ(K9_ERR_MAILDIR, NactiZmenyVeSchrance(&current, &request, head_));
  EXPECT_EQ(head_, current) << "left as it was";
  EXPECT_EQ(0, PotvrdPreneseniZmenVeSchrance(&current));
  EXPECT_EQ(0, Confirm());
  EXPECT_EQ(0, RychlyTestZmenVeSchrankach()) << "the failure has been reported";
  EXPECT_TRUE(ReadChanges().empty());
  EXPECT_EQ(0, Confirm());

  std::filesystem::rename(temp_.Path() + "/moved", Box("202").Path());
  EXPECT_NE(0, RychlyTestZmenVeSchrankach());
  ASSERT_EQ(0, Read(K9_READ_CHANGES, list));
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(K9_STATUS_READ_AGAIN, list[0].Status) << "back: its counts are set afresh";
  current = head_;
  ASSERT_EQ(0, NactiZmenyVeSchrance(&current, &request, head_));
  EXPECT_EQ(1, ReadBlock(current)[0].CountOf('S'));
}

// Without cur/ mailbox 201 is asked to be read again while 202 is counted as usual.
TEST_F(ReadTest, FullReadListsAnUnreadableMailboxForAFullReadOfItsOwn) {
  std::filesystem::remove_all(Box("201").Path() + "/cur");
  const std::vector<MailboxView> list = ReadAll();
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(K9_STATUS_READ_AGAIN, list[0].Status);
  EXPECT_EQ(0, list[1].Status);
  EXPECT_EQ(1, list[1].CountOf('S'));
}

// Before any full read a change read has nothing to compare with, so every mailbox is asked to be
// read in full.
TEST_F(ReadTest, ChangeReadBeforeAnyFullReadAsksForFullReads) {
  std::vector<MailboxView> list;
  ASSERT_EQ(0, Read(K9_READ_CHANGES, list));
  ASSERT_EQ(2u, list.size());
  for (const MailboxView& box : list) EXPECT_EQ(K9_STATUS_READ_AGAIN, box.Status);
}

// Sets the modification times of both folders of the mailboxes.
void SetFolderTimes(std::initializer_list<Maildir*> boxes, time_t when) {
  // Access and modification time both set to when at whole seconds; flags 0 follow a symlink.
  const timespec times[2] = {{when, 0}, {when, 0}};
  for (Maildir* box : boxes)
    for (const char* sub : {"/new", "/cur"})
      ASSERT_EQ(0, utimensat(AT_FDCWD, (box->Path() + sub).c_str(), times, 0));
}

TEST_F(ReadTest, QuickTestListsFoldersWhoseTimesCannotBeTrusted) {
  // Folder times as recent as the read (here ahead of it, as a file
  // server's clock may be): a later change may leave them as they are, on a
  // file system that stamps coarsely. Only a listing tells.
  const time_t ahead = time(nullptr) + 30;
  // 30 s ahead of now.
  SetFolderTimes({&Box("201"), &Box("202")}, ahead);
  ReadAllConfirmed();
  EXPECT_EQ(0, RychlyTestZmenVeSchrankach());
  // The times are reset to the same value after the flag change, so only a listing can notice it;
  // the quick test must still report.
  Box("201").SetFlags(sms_[1], "S");
  SetFolderTimes({&Box("201")}, ahead);
  EXPECT_NE(0, RychlyTestZmenVeSchrankach());
}

TEST_F(ReadTest, QuickTestComparesFolderTimesOnceTheyAreOldEnough) {
  ReadAllConfirmed();
  // Folder times two minutes old: a later change would stamp them anew, so
  // equal times mean nothing changed.
  SetFolderTimes({&Box("201"), &Box("202")}, time(nullptr) - 120);
  EXPECT_NE(0, RychlyTestZmenVeSchrankach()) << "the times differ from the confirmed ones";
  EXPECT_TRUE(ReadChanges().empty()) << "but no message came or went";
  EXPECT_EQ(0, Confirm());
  EXPECT_EQ(0, RychlyTestZmenVeSchrankach());
  // The delivery stamps the folder anew, so the quick test reports again.
  Box("202").Deliver(sample::Sms());
  EXPECT_NE(0, RychlyTestZmenVeSchrankach());
}

// Each record follows the one before it in the block: mailbox, its first group, that group's
// messages, the next group; every link is an offset from the head, and 0 ends a chain.
TEST_F(ReadTest, BlockRecordsSitAtTheContractOffsets) {
  ReadAll();
  ASSERT_NE(nullptr, head_);
  // Packed fields are read by value (unary +): a reference to one may be
  // misaligned.
  const TK9Mailbox* first = head_;
  EXPECT_STREQ("Reception", first->Name);
  EXPECT_STREQ("201", first->Number);
  // The first group directly follows its mailbox record, its first message
  // directly follows the group: every reference is an offset in the block.
  ASSERT_EQ(sizeof(TK9Mailbox), +first->FirstGroup);
  const auto* group = static_cast<const TK9MessageGroup*>(K9Resolve(head_, first->FirstGroup));
  EXPECT_EQ('H', group->Type);
  // The first group is H with SetUp's two voice messages.
  EXPECT_EQ(2, +group->Count);
  ASSERT_EQ(sizeof(TK9Mailbox) + sizeof(TK9MessageGroup), +group->FirstMessage);
  const auto* message = static_cast<const TK9Message*>(K9Resolve(head_, group->FirstMessage));
  EXPECT_EQ(0u, +message->Flags);
  EXPECT_EQ(group->FirstMessage + sizeof(TK9Message), +message->Next);
  const auto* second = static_cast<const TK9Message*>(K9Resolve(head_, message->Next));
  EXPECT_EQ(0u, +second->Next);
  EXPECT_EQ(message->Next + sizeof(TK9Message), +group->Next);
  // The raw-offset reader and the structs agree.
  const std::vector<MailboxView> list = ReadBlock(head_);
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(+message->Number, list[0].Groups[0].Messages[0].Number);
  EXPECT_EQ(+second->Number, list[0].Groups[0].Messages[1].Number);
  const auto* sales = static_cast<const TK9Mailbox*>(K9Resolve(head_, first->Next));
  EXPECT_STREQ("Sales", sales->Name);
  // Sales is the last mailbox: its Next is 0, which resolves to nullptr.
  EXPECT_EQ(0u, +sales->Next);
  EXPECT_EQ(nullptr, K9Resolve(head_, sales->Next));
}

}  // namespace

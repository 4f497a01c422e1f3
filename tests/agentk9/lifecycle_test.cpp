// Initialisation, its refusals, calls out of order, stop and shutdown.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "agentk9_fixture.h"

namespace {

// Pairs a call that needs an initialised agent with a name, so a failed expectation says which
// call it was.
struct UnreadyCall {
  const char* Name;
  std::function<int32_t()> Call;
};

// A full read of one mailbox with zeroed inputs; the tests look only at the error code it returns.
int32_t ReadOneAll() {
  TK9Mailbox* current = nullptr;
  TK9ReadRequest request{};
  request.Mode = K9_READ_ALL;
  TK9Mailbox listed{};
  return NactiZmenyVeSchrance(&current, &request, &listed);
}

// Built on first use and shared by the tests before initialisation and after a stop, each of which
// expects one error code from every entry.
const std::vector<UnreadyCall>& CallsThatNeedAGateway() {
  static const std::vector<UnreadyCall> calls = {
      {"read list",
       [] {
         TK9Mailbox* head;
         return ReadRequest(&head, K9_READ_ALL);
       }},
      {"read one", ReadOneAll},
      {"confirm list",
       [] {
         TK9Mailbox* head = nullptr;
         return PotvrdPreneseniZmenVeSchrankach(&head);
       }},
      {"confirm one",
       [] {
         TK9Mailbox* current = nullptr;
         return PotvrdPreneseniZmenVeSchrance(&current);
       }},
      {"send", [] { return PosliStavovouZpravu("a@example.com", 'I', "s", "t", 1); }},
  };
  return calls;
}

// Without initialisation every gateway call returns K9_ERR_NOT_READY, the quick test reports 0,
// and a stop and two shutdowns in a row run without harm.
TEST(Agentk9Lifecycle, CallsBeforeInitialisationFailCleanly) {
  SetDebugLevel(0);
  for (const UnreadyCall& call : CallsThatNeedAGateway())
    EXPECT_EQ(K9_ERR_NOT_READY, call.Call()) << call.Name;
  EXPECT_EQ(0, RychlyTestZmenVeSchrankach());
  ZastavAkci();
  DeInicializaceK9Komunikace();
  DeInicializaceK9Komunikace();
}

class InitTest : public Agentk9Test {};

struct BadConfig {
  const char* Name;
  const char* Text;
};

void PrintTo(const BadConfig& c, std::ostream* os) { *os << c.Name; }

// Each BadConfig is written as the configuration file; initialisation must refuse it and leave the
// agent not ready.
class BadConfigTest : public Agentk9Test, public ::testing::WithParamInterface<BadConfig> {};

TEST_P(BadConfigTest, IsRefused) {
  WriteFile(configPath_, GetParam().Text);
  EXPECT_EQ(K9_ERR_CONFIG,
            InicializaceK9Komunikace(configPath_.c_str(), "", workDirectory_.c_str(), ""));
  // A refused initialisation leaves nothing half set up: a send still says not ready.
  EXPECT_EQ(K9_ERR_NOT_READY, PosliStavovouZpravu("a@example.com", 'I', "s", "t", 1));
}

// Refused: unknown keys and sections, keys outside a section, lines without =, relative paths, a
// mailbox without number, a number or key given twice, a 60-character name and a 40-digit number
// over their fields, a time-out that is no number or zero, a control character, and an unclosed
// section header.
const BadConfig kBadConfigs[] = {
    {"UnknownKey", "[mailbox]\nname = A\nnumber = 201\nmaildir = /m\ncolour = red\n"},
    {"UnknownSection", "[mailboxes]\n"},
    {"KeyOutsideASection", "sendmail = /usr/sbin/sendmail\n"},
    {"NoEqualsSign", "[transport]\nsendmail /usr/sbin/sendmail\n"},
    {"RelativeMaildir", "[mailbox]\nname = A\nnumber = 201\nmaildir = Maildir\n"},
    {"RelativeSendmail", "[transport]\nsendmail = sendmail\n"},
    {"MailboxWithoutNumber", "[mailbox]\nname = A\nmaildir = /m\n"},
    {"SameNumberTwice",
     "[mailbox]\nname = A\nnumber = 201\nmaildir = /a\n[mailbox]\nname = B\nnumber = 201\nmaildir "
     "= /b\n"},
    {"KeyTwice", "[mailbox]\nname = A\nname = B\nnumber = 201\nmaildir = /a\n"},
    {"NameOverItsField",
     "[mailbox]\nname = 123456789012345678901234567890123456789012345678901234567890\n"
     "number = 201\nmaildir = /a\n"},
    {"NumberOverItsField",
     "[mailbox]\nname = A\nnumber = 1234567890123456789012345678901234567890\nmaildir = /a\n"},
    {"TimeoutNotANumber", "[transport]\nsendmail_timeout = soon\n"},
    {"TimeoutZero", "[transport]\nsendmail_timeout = 0\n"},
    {"ControlCharacter", "[mailbox]\nname = A\x01\nnumber = 201\nmaildir = /a\n"},
    {"UnclosedSectionHeader", "[mailbox\n"},
};

INSTANTIATE_TEST_SUITE_P(Agentk9, BadConfigTest, ::testing::ValuesIn(kBadConfigs),
                         [](const auto& info) { return std::string(info.param.Name); });

// A path to no file and a null path are both configuration errors.
TEST_F(InitTest, MissingConfigurationIsRefused) {
  const std::string missing = temp_.Path() + "/none.conf";
  EXPECT_EQ(K9_ERR_CONFIG,
            InicializaceK9Komunikace(missing.c_str(), "", workDirectory_.c_str(), ""));
  EXPECT_EQ(K9_ERR_CONFIG, InicializaceK9Komunikace(nullptr, "", workDirectory_.c_str(), ""));
}

// Section and key names match in any case, values may be double-quoted, blanks around a value go
// while inner blanks stay, ; starts a comment, lines may end in CR LF, and repeated trailing
// slashes in maildir still name the same folder.
TEST_F(InitTest, ConfigurationMayQuoteCommentAndEndLinesWithCrLf) {
  WriteFile(configPath_,
            "; comment\r\n[Transport]\r\nSendmail = \"/usr/lib/sendmail\"\r\n\r\n"
            "[MAILBOX]\r\n  name =  Front desk  \r\nnumber=201\r\nmaildir = " +
                temp_.Path() + "/box///\r\n");
  // A voice mail in the configured folder; one H count proves the path, quotes and blanks were
  // read as meant.
  Maildir box(temp_.Path() + "/box");
  box.Deliver(sample::Voice());
  ASSERT_EQ(0, Init());
  const std::vector<MailboxView> list = ReadAll();
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ("Front desk", list[0].Name);
  EXPECT_EQ(1, list[0].CountOf('H'));
}

// Refused as unusable: an empty string, a regular file, a folder under a missing folder, and
// nullptr.
TEST_F(InitTest, WorkDirectoryMustBeUsable) {
  WriteConfig();
  WriteFile(temp_.Path() + "/plain-file", "");
  for (const std::string& bad :
       {std::string(), temp_.Path() + "/plain-file", temp_.Path() + "/no/such/folder"})
    EXPECT_EQ(K9_ERR_WORK_DIRECTORY,
              InicializaceK9Komunikace(configPath_.c_str(), "", bad.c_str(), ""))
        << "\"" << bad << "\"";
  EXPECT_EQ(K9_ERR_WORK_DIRECTORY, InicializaceK9Komunikace(configPath_.c_str(), "", nullptr, ""));
}

TEST_F(InitTest, WorkDirectoryIsCreatedOneLevelDeep) {
  ASSERT_EQ(0, Init());
  const std::vector<std::string> files = FileNames(workDirectory_);
  // The lock file is named after the effective user id and must appear in the work directory after
  // initialisation.
  const std::string stem = "agentk9-" + std::to_string(geteuid());
  EXPECT_NE(files.end(), std::find(files.begin(), files.end(), stem + ".lock"));
}

// A second initialisation while ready is refused with K9_ERR_ALREADY_READY.
TEST_F(InitTest, SecondInitialisationIsRefusedUntilShutdown) {
  ASSERT_EQ(0, Init());
  EXPECT_EQ(K9_ERR_ALREADY_READY,
            InicializaceK9Komunikace(configPath_.c_str(), "", workDirectory_.c_str(), ""));
  Restart();
}

// Another descriptor holds an exclusive flock on the agent's lock file, so initialisation fails
// with K9_ERR_WORK_DIRECTORY_IN_USE; closing it releases the lock and the next Init succeeds.
TEST_F(InitTest, WorkDirectoryHeldByAnotherAgentIsRefused) {
  WriteConfig();
  mkdir(workDirectory_.c_str(), 0700);
  const std::string lockPath = workDirectory_ + "/agentk9-" + std::to_string(geteuid()) + ".lock";
  const int other = open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(0, flock(other, LOCK_EX));
  EXPECT_EQ(K9_ERR_WORK_DIRECTORY_IN_USE,
            InicializaceK9Komunikace(configPath_.c_str(), "", workDirectory_.c_str(), ""));
  close(other);
  EXPECT_EQ(0, Init());
}

TEST_F(InitTest, BadRequestsAreRefused) {
  ASSERT_EQ(0, Init());
  TK9Mailbox* head = nullptr;
  // 2 is a mode the test expects ReadRequest to refuse.
  EXPECT_EQ(K9_ERR_ARGUMENT, ReadRequest(&head, 2));
  EXPECT_EQ(K9_ERR_ARGUMENT, NactiZmenyVeSchrankach(nullptr, nullptr));
  TK9ReadRequest request{};
  request.Mode = K9_READ_ALL;
  EXPECT_EQ(K9_ERR_ARGUMENT, NactiZmenyVeSchrankach(&head, nullptr));
  TK9Mailbox unknown{};
  // Copies "999" with its terminating zero, 4 bytes; no configured mailbox has that number.
  std::memcpy(unknown.Number, "999", 4);
  TK9Mailbox* current = &unknown;
  EXPECT_EQ(K9_ERR_ARGUMENT, NactiZmenyVeSchrance(&current, &request, &unknown));
  // The test expects a change read of a single mailbox to be refused even for the configured 201.
  request.Mode = K9_READ_CHANGES;
  std::memcpy(unknown.Number, "201", 4);
  EXPECT_EQ(K9_ERR_ARGUMENT, NactiZmenyVeSchrance(&current, &request, &unknown));
  // No single-mailbox read succeeded, so there is nothing to confirm.
  EXPECT_EQ(K9_ERR_NOT_PENDING, PotvrdPreneseniZmenVeSchrance(&current));
}

// After ZastavAkci every gateway call returns K9_ERR_STOPPED while the quick test still reports 0;
// the SMS delivered before the stop is counted after Restart.
TEST_F(InitTest, StopEndsEveryCallUntilInitialisedAgain) {
  ASSERT_EQ(0, Init());
  Box("201").Deliver(sample::Sms());
  ZastavAkci();
  for (const UnreadyCall& call : CallsThatNeedAGateway())
    EXPECT_EQ(K9_ERR_STOPPED, call.Call()) << call.Name;
  EXPECT_EQ(0, RychlyTestZmenVeSchrankach());
  Restart();
  EXPECT_EQ(1, ReadAll()[0].CountOf('S'));
}

}  // namespace

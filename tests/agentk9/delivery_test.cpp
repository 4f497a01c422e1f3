// A mail counts as handed over only when sendmail read all of it and ended
// well; every mail carries a Message-ID, the sender's own on a retry. The
// stand-ins are small scripts that keep what they read in stored/.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <regex>
#include <thread>

#include "agentk9_fixture.h"

namespace {

using std::chrono::seconds;

constexpr const char* kRetriedId = "trap-17.1700000000@vesta.example";

// Replaces sendmail with a shell script written into the test folder, so each test decides how
// much of the mail is read, how the program ends, and whether a copy is kept in stored/.
class DeliveryTest : public Agentk9Test {
 protected:
  std::string Sendmail() const { return temp_.Path() + "/sendmail"; }
  // Storing scripts write one file per run, named by the shell's process id ($$), so two runs
  // leave two files.
  std::string Stored() const { return temp_.Path() + "/stored"; }
  std::string Marker(const char* name) const { return temp_.Path() + "/" + name; }

  // body runs with $stored (made) and $marks, the test's folder.
  void UseScript(const std::string& body, mode_t mode = 0755) {
    // The header sets $stored and $marks before the body and creates the stored folder, so a body
    // such as cat > "$stored/$$.eml" needs no set-up of its own.
    WriteFile(Sendmail(), "#!/bin/sh\nstored=" + Stored() + "\nmarks=" + temp_.Path() +
                              "\nmkdir -p \"$stored\"\n" + body + "\n");
    // The mode decides whether the script is executable; the NotExecutable case passes 0644 and
    // expects the program to count as missing.
    chmod(Sendmail().c_str(), mode);
  }
  // One string per kept file, that is, one per sendmail run that stored its input, in the order
  // FileNames lists them.
  std::vector<std::string> StoredMails() const {
    std::vector<std::string> mails;
    for (const std::string& name : FileNames(Stored()))
      mails.push_back(ReadFile(Stored() + "/" + name));
    return mails;
  }
  // Waits (at most 10 s) for the stand-in to leave a marker file.
  bool WaitFor(const std::string& path) const {
    // 1000 rounds of 10 ms give the 10 s bound; the final exists check reports whether the marker
    // came, not merely that the loop ended.
    for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::filesystem::exists(path);
  }
  // Runs a send with kRetriedId on a thread of its own, so the test thread can stop or shut down
  // the agent while sendmail still runs; text is captured by value because the task outlives the
  // caller's argument.
  std::future<int32_t> SendOnAnotherThread(const std::string& text = "Link down") {
    return std::async(std::launch::async, [text] {
      return PosliStavovouZpravuId("ops@example.com", 'I', "Alarm", text.c_str(), 1, kRetriedId);
    });
  }
};

// Returns the text between the brackets of the first matching Message-ID line, or an empty string
// when none matches; the pattern needs a line feed before the field, so a field on the mail's very
// first line would not be found.
std::string MessageIdOf(const std::string& mail) {
  std::smatch match;
  // Static, so the pattern is compiled once for all calls.
  static const std::regex field("\nMessage-ID: <([^>\n]*)>\n");
  return std::regex_search(mail, match, field) ? match[1].str() : std::string();
}

struct DeliveryCase {
  const char* Name;
  const char* Script;  // nullptr: no program at all
  mode_t Mode;
  // Passed to Init; "sendmail_timeout = 1" lets the hanging case run past its time-out quickly, an
  // empty string keeps the fixture's settings.
  const char* TransportLines;
  int32_t Result;
  bool Stores;  // the stand-in keeps the whole mail before it ends
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const DeliveryCase& c, std::ostream* os) { *os << c.Name; }

class DeliveryOutcomeTest : public DeliveryTest,
                            public ::testing::WithParamInterface<DeliveryCase> {};

// Sent twice with one identifier, as the agent retries a refused message.
TEST_P(DeliveryOutcomeTest, CountsAsSentOnlyWhenTakenAndKeepsTheGivenMessageId) {
  const DeliveryCase& c = GetParam();
  if (c.Script) UseScript(c.Script, c.Mode);
  ASSERT_EQ(0, Init(c.TransportLines));
  // Two attempts with one identifier, as a retry would: both must give the same result, and both
  // kept copies must carry kRetriedId rather than a fresh identifier.
  for (int attempt = 0; attempt < 2; ++attempt)
    EXPECT_EQ(c.Result, PosliStavovouZpravuId("ops@example.com", 'I', "Alarm", "Link down", 1,
                                              kRetriedId))
        << "attempt " << attempt;
  const std::vector<std::string> mails = StoredMails();
  // Stores means each of the two runs wrote its own $$.eml, so exactly 2 files; otherwise none may
  // exist.
  ASSERT_EQ(c.Stores ? 2u : 0u, mails.size());
  for (const std::string& mail : mails) {
    EXPECT_EQ(kRetriedId, MessageIdOf(mail)) << mail;
    // The text follows the blank line that ends the header and is itself ended by a line feed.
    EXPECT_TRUE(mail.ends_with("\n\nLink down\n")) << mail;
  }
}

// Only the last row succeeds: the script reads all its input and exits 0. Reading nothing or only
// 100 bytes and exiting 0 is still unread; storing and then sleeping past a 1 s time-out, exiting
// 1 or being killed is refused although the mail was kept; no program or a 0644 file counts as
// missing.
const DeliveryCase kDeliveryCases[] = {
    {"ReadsNothingExitsZero", "exit 0", 0755, "", K9_ERR_SENDMAIL_UNREAD, false},
    {"Reads100BytesExitsZero", "head -c 100 >/dev/null\nexit 0", 0755, "",
     K9_ERR_SENDMAIL_UNREAD, false},
    {"StoresThenHangsPastItsTimeOut", "cat > \"$stored/$$.eml\"\nexec sleep 30", 0755,
     "sendmail_timeout = 1\n", K9_ERR_SENDMAIL_TIMEOUT, true},
    {"StoresThenExitsOne", "cat > \"$stored/$$.eml\"\nexit 1", 0755, "", K9_ERR_SENDMAIL_FAILED,
     true},
    {"KilledBySignal", "cat > \"$stored/$$.eml\"\nkill -KILL $$", 0755, "",
     K9_ERR_SENDMAIL_FAILED, true},
    {"Missing", nullptr, 0, "", K9_ERR_SENDMAIL_MISSING, false},
    {"NotExecutable", "cat > \"$stored/$$.eml\"", 0644, "", K9_ERR_SENDMAIL_MISSING, false},
    {"ReadsAllExitsZero", "cat > \"$stored/$$.eml\"", 0755, "", 0, true},
};

// The generator makes each Name a test name, so names must be unique and valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Agentk9, DeliveryOutcomeTest, ::testing::ValuesIn(kDeliveryCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DeliveryTest, MailLargerThanThePipeLeftHalfReadIsRefusedWithoutSigpipe) {
  UseScript("head -c 100 >/dev/null\nexit 0");
  ASSERT_EQ(0, Init());
  // SIGPIPE left at its default: were the library to raise it, the test ends.
  signal(SIGPIPE, SIG_DFL);
  const std::string text(200 << 10, 'x');
  EXPECT_EQ(K9_ERR_SENDMAIL_UNREAD,
            PosliStavovouZpravu("ops@example.com", 'I', "Alarm", text.c_str(), 1));
  // A SIGPIPE the library blocked would wait here instead of ending the process; this check
  // catches that case as well.
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << "no SIGPIPE left waiting for the agent";
}

// Three ways of giving no identifier, the call without one, an empty string and nullptr; each must
// give a mail its own.
TEST_F(DeliveryTest, WithoutAnIdentifierEachMailGetsAFreshOne) {
  UseScript("cat > \"$stored/$$.eml\"");
  ASSERT_EQ(0, Init());
  EXPECT_EQ(0, PosliStavovouZpravu("ops@example.com", 'I', "Alarm", "one", 1));
  EXPECT_EQ(0, PosliStavovouZpravuId("ops@example.com", 'I', "Alarm", "two", 1, ""));
  EXPECT_EQ(0, PosliStavovouZpravuId("ops@example.com", 'I', "Alarm", "three", 1, nullptr));
  std::set<std::string> ids;
  for (const std::string& mail : StoredMails()) ids.insert(MessageIdOf(mail));
  // Three distinct values mean no two mails shared an identifier; the shape check below rules out
  // an empty one.
  ASSERT_EQ(3u, ids.size()) << "one identifier per mail";
  // Three dot-separated decimal numbers, a dot, 16 lowercase hex digits, then @ and a host name.
  static const std::regex shape(R"(\d+\.\d+\.\d+\.[0-9a-f]{16}@[A-Za-z0-9.-]+)");
  for (const std::string& id : ids) EXPECT_TRUE(std::regex_match(id, shape)) << id;
}

struct IdCase {
  const char* Name;
  std::string Id;
  int32_t Result;
};

void PrintTo(const IdCase& c, std::ostream* os) { *os << c.Name; }

class MessageIdTest : public DeliveryTest, public ::testing::WithParamInterface<IdCase> {};

TEST_P(MessageIdTest, IsCheckedBeforeSendmailStarts) {
  UseScript("cat > \"$stored/$$.eml\"");
  ASSERT_EQ(0, Init());
  const IdCase& c = GetParam();
  EXPECT_EQ(c.Result, PosliStavovouZpravuId("ops@example.com", 'I', "s", "t", 1, c.Id.c_str()));
  const std::vector<std::string> mails = StoredMails();
  ASSERT_EQ(c.Result == 0 ? 1u : 0u, mails.size());
  if (c.Result == 0) {
    EXPECT_EQ(c.Id, MessageIdOf(mails[0]));
  }
}

// 200 characters pass and 201 fail. Printable ASCII punctuation and a bracketed address are
// accepted; a blank, a tab, a line feed carrying a second header line, angle brackets, bytes above
// 0x7e and 0x7f are refused.
const IdCase kIdCases[] = {
    {"LongestAllowed", std::string(200, 'a'), 0},
    {"PrintablePunctuation", "a!#$%&'*+-/=?^_`{|}~.b@[127.0.0.1]", 0},
    {"TooLong", std::string(201, 'a'), K9_ERR_ARGUMENT},
    {"Blank", "a b@host", K9_ERR_ARGUMENT},
    {"AngleBrackets", "<a@host>", K9_ERR_ARGUMENT},
    {"LineFeed", "a@host\nBcc: all@example.com", K9_ERR_ARGUMENT},
    {"Tab", "a@\thost", K9_ERR_ARGUMENT},
    {"NotAscii", "a\xc3\xa9@host", K9_ERR_ARGUMENT},
    {"Delete", "a\x7f@host", K9_ERR_ARGUMENT},
};

INSTANTIATE_TEST_SUITE_P(Agentk9, MessageIdTest, ::testing::ValuesIn(kIdCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The agent's sending thread waits for sendmail; its main thread reads on.
TEST_F(DeliveryTest, ReadsGoOnWhileASendWaitsForSendmail) {
  // The script leaves a marker and then sleeps 20 s, so the send stays blocked until it is
  // stopped.
  UseScript("touch \"$marks/started\"\nexec sleep 20");
  ASSERT_EQ(0, Init("sendmail_timeout = 20\n"));
  // An SMS waits in 201, so the read below has something to count while the send is blocked.
  Box("201").Deliver(sample::Sms());
  std::future<int32_t> send = SendOnAnotherThread();
  // Reading only after the marker ensures sendmail is running, so the read and confirm overlap the
  // waiting send.
  ASSERT_TRUE(WaitFor(Marker("started")));
  EXPECT_EQ(1, ReadAll()[0].CountOf('S'));
  EXPECT_EQ(0, Confirm());
  // wait_for(0) only polls: the send must still be blocked after the read and the confirm have
  // returned.
  EXPECT_EQ(std::future_status::timeout, send.wait_for(seconds(0))) << "the send still waits";
  ZastavAkci();
  EXPECT_EQ(K9_ERR_STOPPED, send.get());
}

TEST_F(DeliveryTest, StopFromTheMainThreadKillsAHangingSendmailAtOnce) {
  // The pid goes to a temporary file that is then renamed, so WaitFor never sees a half-written
  // number; exec keeps the same pid for sleep.
  UseScript("echo $$ > \"$marks/pid.tmp\"\nmv \"$marks/pid.tmp\" \"$marks/pid\"\nexec sleep 60");
  ASSERT_EQ(0, Init("sendmail_timeout = 60\n"));
  std::future<int32_t> send = SendOnAnotherThread();
  ASSERT_TRUE(WaitFor(Marker("pid")));
  const pid_t sendmail = std::stoi(ReadFile(Marker("pid")));
  ZastavAkci();
  // Far within the time-out of 60 s: the kill has a grace of a second.
  ASSERT_EQ(std::future_status::ready, send.wait_for(seconds(15)));
  EXPECT_EQ(K9_ERR_STOPPED, send.get());
  // Signal 0 only tests for the process; a non-zero result means no such process is left, killed
  // and reaped.
  EXPECT_NE(0, kill(sendmail, 0)) << "sendmail was killed";
}

TEST_F(DeliveryTest, ShutdownCutsARunningSendShortAndWaitsForIt) {
  UseScript("echo $$ > \"$marks/pid.tmp\"\nmv \"$marks/pid.tmp\" \"$marks/pid\"\nexec sleep 60");
  ASSERT_EQ(0, Init("sendmail_timeout = 60\n"));
  std::future<int32_t> send = SendOnAnotherThread();
  ASSERT_TRUE(WaitFor(Marker("pid")));
  const pid_t sendmail = std::stoi(ReadFile(Marker("pid")));
  // Called while the send thread is blocked; the check right after it requires sendmail gone by
  // the time it returns.
  DeInicializaceK9Komunikace();
  EXPECT_NE(0, kill(sendmail, 0)) << "sendmail is gone when the shutdown returns";
  ASSERT_EQ(std::future_status::ready, send.wait_for(seconds(15)));
  EXPECT_EQ(K9_ERR_STOPPED, send.get());
  // After shutdown the agent is not initialised, so a later send is refused as not ready.
  EXPECT_EQ(K9_ERR_NOT_READY, PosliStavovouZpravu("ops@example.com", 'I', "s", "t", 1));
}

}  // namespace

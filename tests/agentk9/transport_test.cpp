// Status messages handed over: 'I' through sendmail (the demo's stand-in
// script, or small scripts that misbehave), 'Q' to the smstools spool, the
// other address types to the mail spool.
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "agentk9_fixture.h"

namespace {

// Every path lives under the fixture's temporary folder. SentMail() is the folder the demo
// sendmail script writes its log and the mails it receives into, and the helpers below read them
// back from there.
class TransportTest : public Agentk9Test {
 protected:
  std::string Sendmail() const { return temp_.Path() + "/sendmail"; }
  std::string SentMail() const { return temp_.Path() + "/sent-mail"; }
  std::string SmsSpool() const { return temp_.Path() + "/sms"; }
  std::string MailSpool() const { return temp_.Path() + "/spool"; }

  void UseStandIn() {
    std::filesystem::copy_file(AGENTK9_DEMO_DIR "/sendmail-standin", Sendmail());
  }
  void UseScript(const std::string& body) {
    // The script body runs under /bin/sh, and mode 0755 makes the file executable so that it can
    // be started as sendmail.
    WriteFile(Sendmail(), "#!/bin/sh\n" + body + "\n");
    chmod(Sendmail().c_str(), 0755);
  }
  // The stand-in's log lines.
  std::vector<std::string> StandInLog() const {
    std::vector<std::string> lines;
    std::istringstream log(ReadFile(SentMail() + "/log"));
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
  }
  std::string OnlyMail() const {
    std::vector<std::string> mails;
    for (const std::string& name : FileNames(SentMail()))
      if (name.size() > 4 && name.substr(name.size() - 4) == ".eml") mails.push_back(name);
    // EXPECT instead of ASSERT lets the test go on; with no mail it returns an empty string, so
    // the later checks fail instead of indexing an empty vector.
    EXPECT_EQ(1u, mails.size());
    return mails.empty() ? "" : ReadFile(SentMail() + "/" + mails[0]);
  }
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// One status message must start the script exactly once with "-t -i": sendmail then takes
// recipients from the headers, and a line holding a lone dot does not end the input.
TEST_F(TransportTest, InternetMailGoesThroughSendmailWithTheMessageOnItsInput) {
  UseStandIn();
  ASSERT_EQ(0, Init("from = Vesta Agent <agent@example.com>\n"));
  EXPECT_EQ(0, PosliStavovouZpravu("ops@example.com", 'I', "Link down",
                                   "The exchange does not answer.", 1));
  const std::vector<std::string> log = StandInLog();
  ASSERT_EQ(1u, log.size());
  EXPECT_TRUE(log[0].starts_with("args=-t -i file=mail-")) << log[0];
  EXPECT_TRUE(log[0].ends_with(".eml exit=0")) << log[0];
  const std::string mail = OnlyMail();
  for (const char* line :
       {"From: Vesta Agent <agent@example.com>\n", "To: ops@example.com\n", "Subject: Link down\n",
        "MIME-Version: 1.0\n", "Content-Type: text/plain; charset=UTF-8\n",
        "Auto-Submitted: auto-generated\n", "\nDate: ", "\nMessage-ID: <"})
    EXPECT_TRUE(Contains(mail, line)) << line << " in\n" << mail;
  // The body follows the blank line after the headers and gets a trailing newline.
  EXPECT_TRUE(mail.ends_with("\n\nThe exchange does not answer.\n")) << mail;
}

TEST_F(TransportTest, TextsBecomeUtf8AndTheSubjectAnEncodedWord) {
  UseStandIn();
  ASSERT_EQ(0, Init());
  // UTF-8 subject; the text in code page 1250 as an old exchange sends it.
  EXPECT_EQ(0, PosliStavovouZpravu("ops@example.com", 'I', "V\xc3\xbdpadek",
                                   "\x8e\x6c\x75\x9d\x6f\x75\xe8\x6b\xfd\r\nk\xf9\xf2", 49));
  const std::string mail = OnlyMail();
  // A non-ASCII subject must appear as a base64 UTF-8 encoded word on a single header line.
  EXPECT_TRUE(Contains(mail, "Subject: =?UTF-8?B?VsO9cGFkZWs=?=\n")) << mail;
  EXPECT_TRUE(Contains(mail, "Content-Transfer-Encoding: 8bit\n")) << mail;
  // The body is converted to UTF-8, and the CRLF in the input becomes a single LF.
  EXPECT_TRUE(mail.ends_with("\n\n\xc5\xbdlu\xc5\xa5ou\xc4\x8dk\xc3\xbd\nk\xc5\xaf\xc5\x88\n"))
      << mail;
}

// The script takes its exit status from the exit-code file. A nonzero status makes the call return
// K9_ERR_SENDMAIL_FAILED, and the log shows the script still ran once.
TEST_F(TransportTest, SendmailThatRefusesIsNoHandOver) {
  UseStandIn();
  std::filesystem::create_directory(SentMail());
  WriteFile(SentMail() + "/exit-code", "75\n");
  ASSERT_EQ(0, Init());
  EXPECT_EQ(K9_ERR_SENDMAIL_FAILED,
            PosliStavovouZpravu("ops@example.com", 'I', "Link down", "text", 1));
  const std::vector<std::string> log = StandInLog();
  ASSERT_EQ(1u, log.size());
  EXPECT_TRUE(log[0].ends_with(" exit=75")) << log[0];
}

// Unfolded, the header gives the subject back.
std::string UnfoldedSubject(const std::string& mail) {
  // Only a "\nSubject: " preceded by a newline is found, and reading starts 10 characters later,
  // past that prefix. A newline followed by a space or tab is a fold: the newline is dropped and
  // the blank is kept, so "Subject: a\n b\nTo:" gives "a b". Any other newline, or one at the end,
  // closes the header.
  const size_t start = mail.find("\nSubject: ");
  if (start == std::string::npos) return "";
  std::string value;
  for (size_t i = start + 10; i < mail.size(); ++i) {
    if (mail[i] == '\n' && (i + 1 >= mail.size() || (mail[i + 1] != ' ' && mail[i + 1] != '\t')))
      break;
    if (mail[i] != '\n') value += mail[i];
  }
  return value;
}

size_t LongestHeaderLine(const std::string& mail) {
  // If the mail has no blank line, find returns npos and substr takes the whole mail.
  const std::string headers = mail.substr(0, mail.find("\n\n"));
  size_t longest = 0, length = 0;
  for (char c : headers) {
    // The count restarts at each newline, and the newline itself is not counted; for "ab\nc" the
    // result is 2.
    length = c == '\n' ? 0 : length + 1;
    longest = std::max(longest, length);
  }
  return longest;
}

// Each case holds a label for the test name, the subject to send, the limit on every header line,
// and whether the subject must come out as an encoded word.
struct SubjectCase {
  const char* Name;
  std::string Subject;
  size_t LongestLine;  // of the header section
  bool Encoded;
};

// gtest uses this overload to print a parameter, so failure messages show only the case name.
void PrintTo(const SubjectCase& c, std::ostream* os) { *os << c.Name; }

class LongSubjectTest : public TransportTest, public ::testing::WithParamInterface<SubjectCase> {
};

// Unfolding only removes the newlines, so a plain subject can equal its input only if each fold is
// a newline inserted before a blank already in the subject. The doubled and trailing blanks in
// DoubleBlanksKept check exactly this.
TEST_P(LongSubjectTest, IsFoldedWithinTheLineLength) {
  UseStandIn();
  ASSERT_EQ(0, Init());
  const SubjectCase& c = GetParam();
  ASSERT_EQ(0, PosliStavovouZpravu("ops@example.com", 'I', c.Subject.c_str(), "text", 1));
  const std::string mail = OnlyMail();
  EXPECT_LE(LongestHeaderLine(mail), c.LongestLine) << mail;
  const std::string subject = UnfoldedSubject(mail);
  if (c.Encoded)
    EXPECT_TRUE(subject.starts_with("=?UTF-8?B?")) << mail;
  else
    EXPECT_EQ(c.Subject, subject) << mail;
}

// Words(3) gives "Link down0 down1 down2".
std::string Words(int count) {
  std::string text = "Link";
  for (int i = 0; i < count; ++i) text += " down" + std::to_string(i);
  return text;
}

// The 1200-character word has no blank to fold at, so only encoding keeps it within 998. The
// 300-character word would make "Subject: " plus the word 309 characters, over 301. It therefore
// has to sit on a continuation line of one blank plus 300 characters, exactly 301, without being
// encoded.
const SubjectCase kSubjectCases[] = {
    {"ManyWords", Words(60), 78, false},
    {"DoubleBlanksKept", "Alarm  " + Words(30) + "   end  ", 78, false},
    {"WordLongerThanALine", std::string(1200, 'x'), 998, true},
    {"LongWordAmongShortOnes", "Alarm " + std::string(300, 'y') + " " + Words(20), 301, false},
};

// The lambda uses each case's Name as the suffix of the generated test name.
INSTANTIATE_TEST_SUITE_P(Agentk9, LongSubjectTest, ::testing::ValuesIn(kSubjectCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct AddressCase {
  const char* Name;
  const char* Address;
  char Type;
  const char* Subject;
  int32_t Result;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.Name; }

class UntrustedInputTest : public TransportTest,
                           public ::testing::WithParamInterface<AddressCase> {};

// Each case must fail with its own code before any handover. No SentMail folder may appear, so the
// script never ran, and both spool folders stay empty. Both spools are configured and created, so
// their emptiness is not simply the result of a missing folder.
TEST_P(UntrustedInputTest, IsRefusedBeforeAnyTransport) {
  UseStandIn();
  ASSERT_EQ(0, Init("mail_spool = " + MailSpool() + "\n"));
  std::filesystem::create_directory(SmsSpool());
  std::filesystem::create_directory(MailSpool());
  const AddressCase& c = GetParam();
  EXPECT_EQ(c.Result, PosliStavovouZpravu(c.Address, c.Type, c.Subject, "text", 1));
  EXPECT_FALSE(std::filesystem::exists(SentMail())) << "sendmail was not started";
  EXPECT_TRUE(FileNames(SmsSpool()).empty());
  EXPECT_TRUE(FileNames(MailSpool()).empty());
}

// CR or LF in an address or subject, for any address type, gives K9_ERR_HEADER_INJECTION. An
// empty, blank, null, control-character or non-UTF-8 address gives K9_ERR_BAD_ADDRESS, as does,
// for 'Q', a number with letters, a lone '+' or one of 21 digits. An unknown type character, '\0'
// and '\n' included, gives K9_ERR_NO_TRANSPORT.
const AddressCase kAddressCases[] = {
    {"CrLfInAddress", "ops@example.com\r\nBcc: all@example.com", 'I', "s", K9_ERR_HEADER_INJECTION},
    {"LfInAddress", "ops@example.com\n", 'I', "s", K9_ERR_HEADER_INJECTION},
    {"LfInSubject", "ops@example.com", 'I', "s\nBcc: all@example.com", K9_ERR_HEADER_INJECTION},
    {"CrInSubject", "ops@example.com", 'I', "s\r", K9_ERR_HEADER_INJECTION},
    {"LfInSmsSubject", "420603123456", 'Q', "s\nFlash: yes", K9_ERR_HEADER_INJECTION},
    {"CrLfInSpoolAddress", "603\r\nX: y", 'V', "s", K9_ERR_HEADER_INJECTION},
    {"EmptyAddress", "", 'I', "s", K9_ERR_BAD_ADDRESS},
    {"BlankAddress", "   ", 'Q', "s", K9_ERR_BAD_ADDRESS},
    {"NoAddress", nullptr, 'I', "s", K9_ERR_BAD_ADDRESS},
    {"ControlCharacter", "ops\x1b@example.com", 'I', "s", K9_ERR_BAD_ADDRESS},
    {"SmsNumberWithLetters", "call me", 'Q', "s", K9_ERR_BAD_ADDRESS},
    {"SmsPlusAlone", "+", 'Q', "s", K9_ERR_BAD_ADDRESS},
    {"SmsNumberTooLong", "123456789012345678901", 'Q', "s", K9_ERR_BAD_ADDRESS},
    {"NonUtf8Address", "ops\xe9@example.com", 'I', "s", K9_ERR_BAD_ADDRESS},
    {"NoAddressType", "ops@example.com", '\0', "s", K9_ERR_NO_TRANSPORT},
    {"LineFeedAsAddressType", "ops@example.com", '\n', "s", K9_ERR_NO_TRANSPORT},
    {"UnknownAddressType", "ops@example.com", 'X', "s", K9_ERR_NO_TRANSPORT},
};

INSTANTIATE_TEST_SUITE_P(Agentk9, UntrustedInputTest, ::testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// inotify events of a folder, to see how a file came to its final name.
class FolderWatch {
 public:
  // With IN_NONBLOCK, read fails once the queued events are drained instead of waiting, which ends
  // the loop in Events. The watch covers creation, change, close after writing and arrival by
  // rename.
  explicit FolderWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO);
  }
  ~FolderWatch() { close(fd_); }
  std::vector<std::pair<uint32_t, std::string>> Events() {
    std::vector<std::pair<uint32_t, std::string>> events;
    // The buffer is aligned for inotify_event so that the cast below reads properly aligned
    // records.
    alignas(inotify_event) char buffer[65536];
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;)
      for (char* p = buffer; p < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        events.emplace_back(event->mask, event->len ? event->name : "");
        // Each record is the fixed header followed by len bytes of name. A len of 0 marks an event
        // on the folder itself, stored with an empty name.
        p += sizeof(inotify_event) + event->len;
      }
    return events;
  }

 private:
  int fd_;
};

// The spool holds exactly one file; it got its name by a rename only, after
// it had been written under a dot name.
std::string OnlyFileWrittenAtomically(const std::string& folder, FolderWatch& watch) {
  // Events on any other name must be on dot names, and an empty name is let through. The final
  // name's only events must be exactly IN_MOVED_TO; a create, modify or close-write on it would
  // mean the file was written in place. Returns "" unless there is exactly one file.
  const std::vector<std::string> names = FileNames(folder);
  EXPECT_EQ(1u, names.size());
  if (names.size() != 1) return "";
  EXPECT_NE('.', names[0][0]);
  bool renamedIn = false;
  for (const auto& [mask, name] : watch.Events()) {
    if (name == names[0]) {
      EXPECT_EQ(static_cast<uint32_t>(IN_MOVED_TO), mask) << "written under its final name";
      renamedIn = true;
    } else {
      EXPECT_EQ('.', name.empty() ? '.' : name[0]) << name;
    }
  }
  EXPECT_TRUE(renamedIn);
  return ReadFile(folder + "/" + names[0]);
}

struct SmsCase {
  const char* Name;
  const char* Address;
  const char* Subject;
  const char* Text;
  const char* File;
};

void PrintTo(const SmsCase& c, std::ostream* os) { *os << c.Name; }

class SmsSpoolTest : public TransportTest, public ::testing::WithParamInterface<SmsCase> {};

// The watch starts after the folder exists and before the send, so every event of the write is
// caught.
TEST_P(SmsSpoolTest, WritesAnSmstoolsFile) {
  ASSERT_EQ(0, Init());
  std::filesystem::create_directory(SmsSpool());
  FolderWatch watch(SmsSpool());
  const SmsCase& c = GetParam();
  ASSERT_EQ(0, PosliStavovouZpravu(c.Address, 'Q', c.Subject, c.Text, 49));
  EXPECT_EQ(c.File, OnlyFileWrittenAtomically(SmsSpool(), watch));
}

// The plus and the blanks are dropped from an international number, while a short number such as
// "s1234" is kept as given. A non-empty subject becomes the first body line, an empty one adds
// nothing, and non-ASCII text adds an "Alphabet: UTF-8" header.
const SmsCase kSmsCases[] = {
    {"International", "+420 603 123 456", "Alarm", "Link down",
     "To: 420603123456\n\nAlarm\nLink down\n"},
    {"ShortNumberKeepsItsPrefix", "s1234", "", "Hello", "To: s1234\n\nHello\n"},
    {"NonAsciiTellsTheAlphabet", "603123456", "", "V\xc3\xbdpadek",
     "To: 603123456\nAlphabet: UTF-8\n\nV\xc3\xbdpadek\n"},
};

INSTANTIATE_TEST_SUITE_P(Agentk9, SmsSpoolTest, ::testing::ValuesIn(kSmsCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TransportTest, OtherAddressTypesGoToTheMailSpool) {
  // The spool path ends in a slash, yet the file must still land in the folder itself with a
  // ".eml" name.
  ASSERT_EQ(0, Init("mail_spool = " + MailSpool() + "/\n"));
  std::filesystem::create_directory(MailSpool());
  FolderWatch watch(MailSpool());
  ASSERT_EQ(0, PosliStavovouZpravu("603123456", 'V', "Alarm", "Link down", 1));
  const std::string mail = OnlyFileWrittenAtomically(MailSpool(), watch);
  // To, X-Address-Type and Subject must come in this order on consecutive lines.
  EXPECT_TRUE(Contains(mail, "To: 603123456\nX-Address-Type: V\nSubject: Alarm\n")) << mail;
  EXPECT_TRUE(mail.ends_with("\n\nLink down\n")) << mail;
  EXPECT_TRUE(FileNames(MailSpool())[0].ends_with(".eml"));
}

TEST_F(TransportTest, SpoolThatIsNotThereOrNotConfiguredRefuses) {
  ASSERT_EQ(0, Init());
  // With the SMS spool folder never created, 'Q' returns K9_ERR_SPOOL. Without mail_spool in the
  // configuration, 'Z' has no transport at all.
  EXPECT_EQ(K9_ERR_SPOOL, PosliStavovouZpravu("603123456", 'Q', "", "Link down", 1));
  EXPECT_EQ(K9_ERR_NO_TRANSPORT, PosliStavovouZpravu("603123456", 'Z', "", "Link down", 1));
}

TEST_F(TransportTest, StopEndsAWaitForSendmail) {
  // The script leaves the marker Sendmail()+".started" and then replaces itself with a 30-second
  // sleep, so the sleep becomes the running sendmail process.
  UseScript("touch \"$0.started\"\nexec sleep 30");
  ASSERT_EQ(0, Init());
  // The thread polls every 10 ms, up to 1000 times, so for at most about 10 s, until the marker
  // appears. It then calls ZastavAkci while the send is still waiting.
  std::thread stopper([this] {
    for (int i = 0; i < 1000 && !std::filesystem::exists(Sendmail() + ".started"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ZastavAkci();
  });
  EXPECT_EQ(K9_ERR_STOPPED, PosliStavovouZpravu("ops@example.com", 'I', "s", "t", 1));
  stopper.join();
  EXPECT_TRUE(std::filesystem::exists(Sendmail() + ".started"));
  // A second send after the stop also returns K9_ERR_STOPPED, so the stop lasts beyond the one
  // wait it ended.
  EXPECT_EQ(K9_ERR_STOPPED, PosliStavovouZpravu("ops@example.com", 'I', "s", "t", 1));
}

}  // namespace

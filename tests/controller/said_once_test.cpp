// Failures said once and plainly: the settings file, the billing file, a
// log line repeated in quick succession, the journal's priorities.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "agent_fixture.h"

using Bytes = std::vector<uint8_t>;

namespace {
// Seventeen bytes with status 0 first and index 5 set to 2, the same as Config(2, 0) in the
// response tests, which fits the exchange.
const Bytes kConfig = {0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}  // namespace

class SaidOnce : public AgentFixture {
 protected:
  // The folder holding the settings file, under which the billing folder is made later.
  std::filesystem::path Dir() const { return std::filesystem::path(IniPath()).parent_path(); }
  // Answers the four start-up requests in order, each after 100 ms: configuration, the 8-byte
  // information reply, then replies of 145 and 6 bytes.
  void AnswerInitialRequests() {
    for (const auto& a : {kConfig, Bytes(8, 0), Bytes(145, 0), Bytes{0, 14, 0, 2, 0, 1}}) {
      Advance(100);
      Answer(a);
    }
  }
};

// Each case writes an unusable settings file and starts the agent. It expects exactly one log line
// and the same text on stderr.
TEST_F(SaidOnce, SettingsFilesTheAgentCannotUseAreReported) {
  struct Case {
    std::string Name;
    bool Folder;  // a folder where the file is meant, else a file of Content
    std::string Content;
    std::string Line;
  } cases[] = {
      {"a folder", true, "", "cannot be read (Is a directory): defaults are used"},
      {"binary garbage", false, std::string("\x01\x02\xff\xfe\0\x7f", 6),
       "holds none of the sections [Set], [Log], [Timer], [Prefix], [M602], [Trapy]: defaults are used"},
      {"no [Set]", false, "[Log]\r\nCom_In=0\r\n", "has no section [Set]: defaults are used"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    if (k.Folder) {
      std::filesystem::create_directory(IniPath());
    } else {
      WriteIni(k.Content);
    }
    testing::internal::CaptureStderr();
    Start();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountLines("!Err Settings file " + IniPath() + " " + k.Line), 1);
    EXPECT_NE(err.find(IniPath() + " " + k.Line), std::string::npos) << err;
    // TearDown then SetUp gives each case a fresh fixture, because Start is meant to run once per
    // fixture.
    TearDown();
    SetUp();
  }
  // A missing file is all defaults, as meant: nothing to say.
  Start();
  EXPECT_EQ(CountLines("Settings file"), 0);
}

TEST_F(SaidOnce, IntervalsOutOfRangeAreReportedAndTheDefaultKeepsPolling) {
  // Each bad Interval logs one line naming the range and the default of 100. A single frame after
  // 100 ms shows that polling runs on that default.
  for (const std::string value : {"0", "-100", "2147483647"}) {
    SCOPED_TRACE(value);
    WriteIni("[Set]\r\n[Timer]\r\nInterval=" + value + "\r\n");
    Start();
    EXPECT_EQ(CountLines("!Err Settings file: [Timer] Interval=" + value +
                         " is out of range 1…60000 ms; the default 100 is used"),
              1);
    Advance(100);
    EXPECT_EQ(frames_.size(), 1u) << "polling runs";
    StopAndForget();
  }
  // Each setting out of range is reported with its range and default, and MaxTick then really
  // holds 9.
  WriteIni("[Set]\r\nIPPort=70000\r\nMaxCache=-1\r\n[Timer]\r\nMaxTick=0\r\nMaxError=0\r\n");
  Start();
  EXPECT_EQ(CountLines("[Set] IPPort=70000 is out of range 0…65535; the default 1234 is used"), 1);
  EXPECT_EQ(CountLines("[Set] MaxCache=-1 is out of range 0…100000 entries; the default 110"), 1);
  EXPECT_EQ(CountLines("[Timer] MaxTick=0 is out of range 1…6000 ticks; the default 9"), 1);
  EXPECT_EQ(CountLines("[Timer] MaxError=0 is out of range 1…10000; the default 6"), 1);
  EXPECT_EQ(form_->MaxTick, 9);
}

TEST_F(SaidOnce, ValuesEchoedFromTheSettingsFileAreCutAt80Characters) {
  // Values of 1 MiB must not flood the log. Every line stays under 250 characters, and each echoed
  // value is cut to 80 characters followed by an ellipsis.
  const std::string huge(1 << 20, 'x');
  WriteIni("[Set]\r\nIPBind=" + huge + "\r\n[Timer]\r\nANInterval=" + huge + "\r\n");
  Start();
  for (const auto& line : LogLines()) EXPECT_LT(line.size(), 250u) << line.substr(0, 120);
  EXPECT_EQ(CountLines("IPBind=" + std::string(80, 'x') + "… is not an IP address"), 1);
  EXPECT_EQ(CountLines("ANInterval=" + std::string(80, 'x') + "… is not a valid number"), 1);
}

TEST_F(SaidOnce, ABillingFileThatCannotBeWrittenIsSaidOnceAndItsReturnOnce) {
  const auto folder = Dir() / "later";
  WriteIni("[Set]\r\nUctFile=" + (folder / "DATA.NEW").string() + "\r\n");
  Start();
  AnswerInitialRequests();
  // Advances up to 40 steps of 100 ms until a request whose first payload byte is 4 or 5 awaits a
  // reply. It then answers status 0 followed by the record text.
  auto answerBilling = [&](const std::string& record) {
    for (int i = 0; i < 40; ++i) {
      Advance(100);
      if (!frames_.empty() && form_->FLinkState == lsWaitReply &&
          (frames_.back().Payload[0] == 4 || frames_.back().Payload[0] == 5))
        break;
    }
    ASSERT_TRUE(frames_.back().Payload[0] == 4 || frames_.back().Payload[0] == 5);
    Bytes payload{0};
    payload.insert(payload.end(), record.begin(), record.end());
    Answer(payload);
  };
  // While the folder is missing, R1 is asked for again with byte 5, and the error is logged only
  // once in five tries.
  for (int i = 0; i < 5; ++i) answerBilling("R1");
  EXPECT_EQ(frames_.back().Payload[0], 5) << "asked again";
  EXPECT_EQ(CountLines("!Err Billing file " + (folder / "DATA.NEW").string() +
                       " cannot be written (No such file or directory)"),
            1);
  // Once the folder exists, R1 and then R2 are written. One recovery line is logged, and the file
  // holds each record once with CRLF.
  std::filesystem::create_directory(folder);
  answerBilling("R1");
  answerBilling("R2");
  EXPECT_EQ(CountLines("-OK- Billing file"), 1);
  std::ifstream in(folder / "DATA.NEW");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "R1\r\nR2\r\n") << "nothing lost, nothing doubled";
}

TEST_F(SaidOnce, ALineRepeatedWithinASecondIsFoldedAndCounted) {
  Start();
  const size_t before = LogLines().size();
  for (int i = 0; i < 10; ++i) {
    form_->LogEvent("!Err", "same thing");
    backend_.AdvanceMs(50);
  }
  EXPECT_EQ(LogLines().size(), before + 1);
  backend_.AdvanceMs(2100);
  EXPECT_EQ(CountLines("!Err last line repeated 9 times"), 1);
  // Another line says a pending count first.
  form_->LogEvent("!Err", "same thing");
  form_->LogEvent("!Err", "same thing");
  form_->LogEvent("-OK-", "other");
  const auto lines = LogLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_NE(lines[lines.size() - 2].find("!Err last line repeated 1 times"), std::string::npos);
  EXPECT_NE(lines.back().find("-OK- other"), std::string::npos);
  // Apart by more than a second: both written.
  backend_.AdvanceMs(1500);
  form_->LogEvent("-OK-", "other");
  EXPECT_EQ(CountLines("-OK- other"), 2);
}

// In service mode with console echo, each stdout line starts with a syslog priority: <3> for
// "!Err" and <6> for "-OK-".
TEST_F(SaidOnce, InServiceModeErrorsReachTheJournalAtErrorPriority) {
  formOptions_.RunAsService = true;
  formOptions_.ConsoleEcho = true;
  testing::internal::CaptureStdout();
  Start();
  form_->LogEvent("!Err", "broken");
  form_->LogEvent("-OK-", "mended");
  // The form is destroyed before the capture ends, so anything it writes while closing is captured
  // too.
  form_.reset();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("<3>"), std::string::npos);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("!Err broken") != std::string::npos) {
      EXPECT_EQ(line.rfind("<3>", 0), 0u) << line;
    }
    if (line.find("-OK- mended") != std::string::npos) {
      EXPECT_EQ(line.rfind("<6>", 0), 0u) << line;
    }
  }
}

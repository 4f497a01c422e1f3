#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "agent_fixture.h"

class EventLog : public AgentFixture {
 protected:
  void SetUp() override {
    AgentFixture::SetUp();
    WriteIni("[Set]\r\n");
    Start();
    form_->ListBox1->Clear();
  }
  void Log(int n) {
    for (int i = 0; i < n; ++i) form_->LogEvent("<COM", "line " + std::to_string(i));
  }
  TListBox& List() { return *form_->ListBox1; }
};

TEST_F(EventLog, LineIsTimeTenthsTwoBlanksTagBlankText) {
  backend_.StartTime = EncodeDate(2026, 12, 11) + EncodeTime(14, 5, 7, 384);
  form_->LogEvent("<COM", "Configuration record");
  backend_.RunPending();  // the pass of the loop ends
  EXPECT_EQ(List().Item(0), "14:05:07.3  <COM Configuration record");
  EXPECT_EQ(form_->StatusBar1->SimpleText(), "<COM     Configuration record");
}

TEST_F(EventLog, TimeHasTwoDigitsForEachPartAndTheTenthsCutShort) {
  struct Case {
    int hour, minute, second, ms;
    const char* line;
  } cases[] = {{0, 0, 0, 0, "00:00:00.0  <COM x"},
               {9, 59, 59, 999, "09:59:59.9  <COM x"},
               {23, 10, 30, 99, "23:10:30.0  <COM x"},
               {12, 1, 2, 100, "12:01:02.1  <COM x"}};
  for (const auto& c : cases) {
    List().Clear();
    // A second apart, so that the same line is not folded as a repeat.
    backend_.AdvanceMs(1000);
    backend_.StartTime = EncodeDate(2026, 12, 11) + EncodeTime(c.hour, c.minute, c.second, c.ms) -
                         static_cast<double>(backend_.ElapsedMs()) / kMsPerDay;
    form_->LogEvent("<COM", "x");
    EXPECT_EQ(List().Item(0), c.line);
  }
}

// The time of day is formatted once a tenth of a second; each line still
// carries the tenth it was written in.
TEST_F(EventLog, EachLineHasTheTenthOfItsOwnTime) {
  backend_.StartTime = EncodeDate(2026, 12, 11) + EncodeTime(23, 59, 59, 850) -
                       static_cast<double>(backend_.ElapsedMs()) / kMsPerDay;
  const struct {
    int AdvanceMs;
    const char* Time;
  } steps[] = {{0, "23:59:59.8"}, {49, "23:59:59.8"}, {1, "23:59:59.9"},
               {99, "23:59:59.9"}, {1, "00:00:00.0"}, {250, "00:00:00.2"}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    backend_.AdvanceMs(steps[i].AdvanceMs);
    form_->LogEvent("<COM", "step " + std::to_string(i));
    EXPECT_EQ(List().Item(List().Count() - 1).substr(0, 10), steps[i].Time) << "step " << i;
  }
}

namespace {
struct CountChanges : IComponentObserver {
  int Texts = 0;
  void ComponentChanged(TComponent&, TChange change, int) override { Texts += change == TChange::Text; }
};
}  // namespace

// However many events a pass of the message loop has, the status bar is
// set once, with the latest.
TEST_F(EventLog, TheStatusBarTakesTheLatestTextOnceAPass) {
  backend_.RunPending();
  const std::string before = form_->StatusBar1->SimpleText();
  CountChanges changes;
  form_->StatusBar1->Observer = &changes;
  form_->LogEvent("<COM", "first");
  form_->SetStatusText("OnClientWrite");
  form_->ShowStatus("<LOC", "last");
  EXPECT_EQ(form_->StatusBar1->SimpleText(), before) << "not while the pass goes on";
  backend_.RunPending();
  EXPECT_EQ(form_->StatusBar1->SimpleText(), "<LOC     last");
  EXPECT_EQ(changes.Texts, 1);
  form_->LogEvent("<COM", "next pass");
  backend_.RunPending();
  EXPECT_EQ(form_->StatusBar1->SimpleText(), "<COM     next pass");
  EXPECT_EQ(changes.Texts, 2);
  form_->StatusBar1->Observer = nullptr;
}

TEST_F(EventLog, FirstLineIsSelectedAndTheListFollowsItsEnd) {
  Log(3);
  EXPECT_EQ(List().ItemIndex(), 2);
}

TEST_F(EventLog, AnOlderSelectedLineStopsFollowingUntilTheLastIsSelectedAgain) {
  Log(5);
  List().SetItemIndex(1);
  Log(2);
  EXPECT_EQ(List().ItemIndex(), 1);
  List().SetItemIndex(List().Count() - 1);
  Log(1);
  EXPECT_EQ(List().ItemIndex(), List().Count() - 1);
}

TEST_F(EventLog, HoldsAtMost500LinesAndKeepsTheSelectedLine) {
  struct Case {
    int select;          // selected before the 501st line, -2 = following
    int expectedIndex;   // after it
    std::string expectedLine;
  };
  const Case cases[] = {
      {-2, 499, "line 500"},  // following: the new last line
      {10, 9, "line 10"},     // an older line stays selected
      {0, -1, ""},            // the removed first line was selected
  };
  for (const auto& c : cases) {
    List().Clear();
    Log(500);
    if (c.select != -2) List().SetItemIndex(c.select);
    form_->LogEvent("<COM", "line 500");
    EXPECT_EQ(List().Count(), 500);
    EXPECT_EQ(List().Item(0).substr(17), "line 1");
    EXPECT_EQ(List().ItemIndex(), c.expectedIndex) << "selected " << c.select;
    if (c.expectedIndex >= 0) {
      EXPECT_EQ(List().Item(c.expectedIndex).substr(17), c.expectedLine);
    }
  }
}

TEST_F(EventLog, ShowStatusWritesNoListLine) {
  form_->ShowStatus("<LOC", "Port state table");
  backend_.RunPending();
  EXPECT_EQ(List().Count(), 0);
  EXPECT_EQ(form_->StatusBar1->SimpleText(), "<LOC     Port state table");
}

// Standard output of a console agent piped into a program that has ended:
// the log goes on in the list, and nothing more is written there.
TEST_F(EventLog, ConsoleEchoStopsWhenStandardOutputFails) {
  form_.reset();
  form_ = std::make_unique<TMainForm>(TMainFormOptions{.ConsoleEcho = true});
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  std::fflush(stdout);
  const int savedStdout = dup(1);
  int closedPipe[2], openPipe[2];
  ASSERT_EQ(pipe(closedPipe), 0);
  ASSERT_EQ(pipe(openPipe), 0);
  close(closedPipe[0]);
  dup2(closedPipe[1], 1);
  close(closedPipe[1]);
  form_->LogEvent("<COM", "nobody reads this");
  backend_.AdvanceMs(form_->TimerConsole.Interval());  // the echo is written
  dup2(openPipe[1], 1);
  close(openPipe[1]);
  form_->LogEvent("<COM", "nor this");
  std::fflush(stdout);
  dup2(savedStdout, 1);
  close(savedStdout);
  std::clearerr(stdout);
  sigaction(SIGPIPE, &previous, nullptr);

  fcntl(openPipe[0], F_SETFL, O_NONBLOCK);
  char buf[256];
  const ssize_t n = read(openPipe[0], buf, sizeof buf);
  close(openPipe[0]);
  EXPECT_LE(n, 0) << std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
  EXPECT_EQ(List().Count(), 2);
}

// A console agent writes the lines held since its last write together, in
// their order, when the console timer runs out.
TEST_F(EventLog, ConsoleLinesAreWrittenTogetherByTheConsoleTimer) {
  form_.reset();
  form_ = std::make_unique<TMainForm>(TMainFormOptions{.ConsoleEcho = true});
  std::fflush(stdout);
  const int savedStdout = dup(1);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  dup2(out[1], 1);
  close(out[1]);
  char buf[4096];
  for (const char* text : {"one", "two", "three"}) form_->LogEvent("<COM", text);
  backend_.RunPending();
  const ssize_t during = read(out[0], buf, sizeof buf);
  backend_.AdvanceMs(form_->TimerConsole.Interval());
  const ssize_t after = read(out[0], buf, sizeof buf);
  dup2(savedStdout, 1);
  close(savedStdout);
  close(out[0]);
  EXPECT_LE(during, 0) << "nothing before the timer";
  ASSERT_GT(after, 0);
  const std::string written(buf, static_cast<size_t>(after));
  std::string expected;
  for (int i = 0; i < List().Count(); ++i) expected += List().Item(i) + "\n";
  EXPECT_EQ(written, expected);
  EXPECT_EQ(List().Count(), 3);
}

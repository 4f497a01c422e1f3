/*
 * These tests cover the agent's timed requests on virtual time. They check billing records fetched
 * into a file, the mailbox-list answer that starts or withholds the billing timer, and the port
 * state and short status timers stopping after their time-out. They also check each timer's queued
 * letter and log note. The fixture answers the four start requests in order. Each test then
 * advances time in 100 ms steps and answers the frame that goes out. TBillingList's bounded record
 * list is also tested on its own.
 */
#include <optional>

#include "agent_fixture.h"

using Bytes = std::vector<uint8_t>;

namespace {
const Bytes kConfig = {0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The reply is one zero byte followed by the text, so "rec 2" becomes 6 bytes.
Bytes BillingReply(const std::string& text) {
  Bytes reply(text.size() + 1, 0);
  std::copy(text.begin(), text.end(), reply.begin() + 1);
  return reply;
}

// Reads the whole file in binary so that the "\r\n" endings are compared as written. A missing
// file gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

class PeriodicRequests : public AgentFixture {
 protected:
  // Starts and answers the initial requests; the 'V' reply is given.
  void StartAndInitialise(const std::string& ini, const Bytes& mailboxReply) {
    WriteIni(ini);
    Start();
    // The answers follow the start's four requests in order. mailboxReply comes last, so each test
    // decides through it whether the timers start.
    const Bytes answers[] = {kConfig, Bytes(8, 0), Bytes(145, 0), mailboxReply};
    for (const auto& a : answers) {
      Advance(100);
      Answer(a);
    }
  }
  // Advances until the agent transmits again, at most limitMs.
  void AdvanceToNextFrame(int64_t limitMs = 5000) {
    // Stops at the first new frame or after limitMs. With the default of 5000, that is at most 50
    // steps of 100 ms.
    const size_t before = frames_.size();
    for (int64_t t = 0; t < limitMs && frames_.size() == before; t += 100) Advance(100);
  }
  // The billing file sits next to the executable, so each test can point UctFile at a writable
  // path.
  std::string BillingFile() const { return (std::filesystem::path(ExePath()).parent_path() / "BILL.TXT").string(); }
};

// The first billing request after start is payload {5}, and later ones are {4}. A record sets
// TimerUR to 1000 ms, and an empty answer {0} sets it to 3000 ms. FBillingEnd counts the one
// record taken.
TEST_F(PeriodicRequests, BillingRecordsAreFetchedIntoTheFileAndTheIntervalFollowsThem) {
  StartAndInitialise("[Set]\r\nUctFile=" + BillingFile() + "\r\n", {0, 14, 0, 2, 0, 1});
  ASSERT_TRUE(form_->TimerUR.Enabled());
  size_t before = frames_.size();
  // 1000 ms of the billing timer, then one 100 ms tick for the request to go out.
  Advance(1100);  // the timer, then the next tick
  ASSERT_EQ(frames_.size(), before + 1);
  EXPECT_EQ(frames_.back().Payload, Bytes{5}) << "after start: the record sent last again";
  Answer(BillingReply("2026-12-11 08:00:00;201;OUT;123;60"));
  EXPECT_EQ(ReadFile(BillingFile()), "2026-12-11 08:00:00;201;OUT;123;60\r\n");
  EXPECT_EQ(form_->TimerUR.Interval(), 1000);
  EXPECT_EQ(CountLines("<COM 2026-12-11 08:00:00;201;OUT;123;60"), 1);
  Advance(1100);
  EXPECT_EQ(frames_.back().Payload, Bytes{4});
  Answer({0});
  EXPECT_EQ(form_->TimerUR.Interval(), 3000);
  EXPECT_EQ(CountLines("<COM No billing record"), 1);
  EXPECT_EQ(form_->FBillingList.FBillingEnd, 1);
}

// When the file cannot be opened, the record is not counted (FBillingEnd stays 0), and the next
// request is {5} again.
TEST_F(PeriodicRequests, ARecordThatCannotBeWrittenIsAskedForAgain) {
  StartAndInitialise("[Set]\r\nUctFile=/nonexistent-dir/BILL.TXT\r\n", {0, 14, 0, 2, 0, 1});
  Advance(1000);
  Advance(100);
  Answer(BillingReply("record one"));
  EXPECT_EQ(form_->FBillingList.FBillingEnd, 0);
  Advance(1100);
  EXPECT_EQ(frames_.back().Payload, Bytes{5}) << "the exchange sends the same record again";
}

// The run before may have ended between the exchange handing out a record
// and the file holding it: the first request asks for that record again.
TEST_F(PeriodicRequests, TheFirstBillingRecordAfterStartIsWrittenUnlessTheFileEndsWithIt) {
  // The first record after start is skipped only when it equals the file's last line. An equal
  // earlier line does not count. A missing file is created. An empty answer writes nothing. In
  // every case the next {4} request appends "rec 3".
  struct Case {
    const char* What;
    std::optional<std::string> FileBefore;
    Bytes FirstReply;
    std::string FileAfter;
  };
  const Case cases[] = {
      {"written before", "rec 1\r\nrec 2\r\n", BillingReply("rec 2"), "rec 1\r\nrec 2\r\n"},
      {"lost before", "rec 1\r\n", BillingReply("rec 2"), "rec 1\r\nrec 2\r\n"},
      {"an earlier line", "rec 2\r\nrec 1\r\n", BillingReply("rec 2"), "rec 2\r\nrec 1\r\nrec 2\r\n"},
      {"no file yet", std::nullopt, BillingReply("rec 2"), "rec 2\r\n"},
      {"no record waiting", "rec 1\r\n", {0}, "rec 1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // The agent is destroyed before the file is replaced, and each pass starts a new one on the
    // prepared file.
    form_.reset();
    std::filesystem::remove(BillingFile());
    if (c.FileBefore) std::ofstream(BillingFile(), std::ios::binary) << *c.FileBefore;
    StartAndInitialise("[Set]\r\nUctFile=" + BillingFile() + "\r\n", {0, 14, 0, 2, 0, 1});
    AdvanceToNextFrame();
    ASSERT_EQ(frames_.back().Payload, Bytes{5});
    Answer(c.FirstReply);
    EXPECT_EQ(ReadFile(BillingFile()), c.FileAfter);
    AdvanceToNextFrame();
    EXPECT_EQ(frames_.back().Payload, Bytes{4}) << "the download goes on";
    Answer(BillingReply("rec 3"));
    EXPECT_EQ(ReadFile(BillingFile()), c.FileAfter + "rec 3\r\n");
  }
}

// A three-byte mailbox list leaves TimerUR off and is logged as refused or empty with status 0.
TEST_F(PeriodicRequests, AMailboxListOfThreeBytesStartsNoTimer) {
  StartAndInitialise("[Set]\r\n", {0, 14, 0});
  EXPECT_FALSE(form_->TimerUR.Enabled());
  EXPECT_EQ(CountLines("<COM Mailbox list refused or empty, status 0"), 1);
}

TEST_F(PeriodicRequests, ReadUctOffFetchesNoBilling) {
  StartAndInitialise("[Set]\r\nReadUct=0\r\n", {0, 14, 0, 2, 0, 1});
  EXPECT_FALSE(form_->TimerUR.Enabled());
}

// The time-out is compared with "more than": 10000 ms after FAnAskedAtMs the timer still runs, and
// one tick later it is off.
TEST_F(PeriodicRequests, PortStateTimerStopsOnlyAfterMoreThanItsTimeOut) {
  // A long interval: no 'A' goes out, so every tick finds the cycle idle.
  StartAndInitialise("[Set]\r\nReadUct=0\r\n[Timer]\r\nANInterval=60000\r\n", {0, 14, 0, 2, 0, 1});
  form_->FAnAskedAtMs = backend_.MonotonicMs();
  form_->TimerAN.SetEnabled(true);
  Advance(10000);  // exactly the time-out: still running
  EXPECT_TRUE(form_->TimerAN.Enabled());
  Advance(100);
  EXPECT_FALSE(form_->TimerAN.Enabled());
}

// FSwAskedAtMs lies a day ahead, so the short status timer does not time out in these 5 s. While
// halted, its firings queue a single "X" and add no "<LOC" note.
TEST_F(PeriodicRequests, HaltedPollingQueuesEachLetterOnceWithoutNotes) {
  StartAndInitialise("[Set]\r\nReadUct=0\r\n[Log]\r\nCom_LocOut=1\r\n", {0, 14, 0, 2, 0, 1});
  form_->Zastavit1Click();
  int notesBefore = CountLines("<LOC Short status");
  form_->TimerSW.SetEnabled(true);
  form_->FSwAskedAtMs = backend_.MonotonicMs() + 86400000;  // asked for all along
  Advance(5000);
  EXPECT_EQ(CountLines("<LOC Short status"), notesBefore);
  EXPECT_EQ(form_->RequestQueue()->Keys(), std::vector<std::string>{"X"});
}

// With Shorts=500 the timer fires once and switches itself off. It resets FBlockIndex from 7 to 0,
// so the next tick sends block 0 as {0, 25, 0}.
TEST_F(PeriodicRequests, ShortsTimerFiresOnceAndStartsThePersonalSeries) {
  StartAndInitialise("[Set]\r\nReadUct=0\r\n[Timer]\r\nShorts=500\r\n", {0, 14, 0, 2, 0, 1});
  form_->FData->FBlockIndex = 7;
  form_->TimerShorts.SetEnabled(true);
  Advance(500);
  EXPECT_FALSE(form_->TimerShorts.Enabled());
  EXPECT_EQ(form_->FData->FBlockIndex, 0);
  Advance(100);
  EXPECT_EQ(frames_.back().Payload, (Bytes{0, 25, 0}));
}

// After 250 adds, 201 records are kept. FBillingFirst is 250 − 201 = 49 and FBillingEnd is 250,
// both counted from the first add, and Text(49) returns record 49. Adding the same text as the
// last record leaves the end at 250.
TEST(BillingList, KeepsThe201NewestWithAbsoluteCounters) {
  TBillingList list;
  for (int i = 0; i < 250; ++i) list.Add("record " + std::to_string(i));
  EXPECT_EQ(list.FBillingFirst, 49);
  EXPECT_EQ(list.FBillingEnd, 250);
  EXPECT_EQ(list.Count(), 201);
  EXPECT_EQ(list.Text(49), "record 49");
  list.Add("record 249");
  EXPECT_EQ(list.FBillingEnd, 250) << "a repeat of the last record is not listed again";
}

// Each timer queues its own letter; the five polling timers write their
// note to the list while Com_LocOut is on and polling runs, TimerShorts none.
TEST_F(PeriodicRequests, EachTimerQueuesItsLetterWithItsNote) {
  // Each row names a timer through a pointer to member so one loop can drive all of them. Letters
  // are the queue keys expected after one interval, and Note is the "<LOC" text expected.
  struct Row {
    const char* Name;
    TTimer TMainForm::*Timer;
    bool DeskActive;
    std::vector<std::string> Letters;
    const char* Note;   // nullptr: none
  } rows[] = {
      {"TimerAN", &TMainForm::TimerAN, false, {"A"}, "Port state table"},
      {"TimerAN with the call control", &TMainForm::TimerAN, true, {"A", "F"}, "Port state table"},
      {"TimerSW", &TMainForm::TimerSW, false, {"X"}, "Short status"},
      {"TimerSMS", &TMainForm::TimerSMS, false, {"S"}, "Message slots"},
      {"TimerMSG", &TMainForm::TimerMSG, false, {"M"}, "Mailbox message counts"},
      {"TimerUR", &TMainForm::TimerUR, false, {"U"}, "Billing record"},
      {"TimerShorts", &TMainForm::TimerShorts, false, {"p"}, nullptr},
  };
  for (const Row& row : rows) {
    // Every row is run with Com_LocOut off and on, and with polling running and halted, four
    // starts per row.
    for (bool locOut : {false, true}) {
      for (bool polling : {true, false}) {
        SCOPED_TRACE(std::string(row.Name) + (locOut ? ", Com_LocOut" : "") + (polling ? "" : ", halted"));
        StopAndForget();
        WriteIni(std::string("[Log]\r\nCom_LocOut=") + (locOut ? "1" : "0") + "\r\n");
        Start();
        // With the line closed nothing is sent, so the queue shows exactly what the timer added.
        form_->CommPax1->Close();   // nothing is sent: the letters stay queued
        form_->ClearRequestQueue();
        form_->FDeskActive = row.DeskActive;
        form_->TimerTick.SetEnabled(polling);
        TTimer& timer = (*form_).*row.Timer;
        timer.SetEnabled(true);
        Advance(timer.Interval());
        EXPECT_EQ(form_->RequestQueue()->Keys(), row.Letters);
        // A note is expected only for a row that has one, with Com_LocOut on and TimerTick
        // running.
        const bool noted = row.Note && locOut && polling;
        EXPECT_EQ(CountLines("<LOC "), noted ? 1 : 0);
        if (noted) {
          EXPECT_EQ(CountLines(std::string("<LOC ") + row.Note), 1);
        }
      }
    }
  }
}

// CheckAnTimeOut and CheckSwTimeOut stop their timer at the first idle tick
// after more than the time-out since a client last asked; the port state
// timer keeps running while the call control runs.
TEST_F(PeriodicRequests, AnAndSwTimersStopAfterMoreThanTheirTimeOut) {
  // Each row pairs a timer with the member holding when a client last asked. Stops is false only
  // for TimerAN while the call control runs.
  struct Row {
    const char* Name;
    TTimer TMainForm::*Timer;
    int64_t TMainForm::*AskedAtMs;
    bool DeskActive;
    bool Stops;
  } rows[] = {
      {"TimerSW", &TMainForm::TimerSW, &TMainForm::FSwAskedAtMs, false, true},
      {"TimerSW with the call control", &TMainForm::TimerSW, &TMainForm::FSwAskedAtMs, true, true},
      {"TimerAN", &TMainForm::TimerAN, &TMainForm::FAnAskedAtMs, false, true},
      {"TimerAN with the call control", &TMainForm::TimerAN, &TMainForm::FAnAskedAtMs, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    StopAndForget();
    // Long intervals: nothing goes out, so every tick finds the cycle idle.
    StartAndInitialise("[Set]\r\nReadUct=0\r\n[Timer]\r\nANInterval=60000\r\nSWInterval=60000\r\n"
                       "ANTimeOut=4\r\nSWTimeOut=4\r\n",
                       {0, 14, 0, 2, 0, 1});
    form_->FDeskActive = row.DeskActive;
    (*form_).*row.AskedAtMs = backend_.MonotonicMs();
    TTimer& timer = (*form_).*row.Timer;
    timer.SetEnabled(true);
    // ANTimeOut and SWTimeOut are 4, and at 4000 ms the timer must still run. Only the next tick
    // may stop it.
    Advance(4000);   // exactly the time-out: still running
    EXPECT_TRUE(timer.Enabled());
    Advance(100);
    EXPECT_EQ(timer.Enabled(), !row.Stops);
  }
}

// The desktop call-control session in the running agent, with the
// recording stand-in library: starting and stopping, operator commands
// becoming '#' requests, port states passed on, and the timers the session
// changes.
#include <thread>

#include "agent_fixture.h"
#include "codec/digit_codes.h"
#include "fake_desk_probe.h"
#include "platform/system/ini_file.h"

using Bytes = std::vector<uint8_t>;

namespace {
// Every command record carries this port, and the expected payloads below hold it as their second
// byte.
constexpr uint8_t kPort = 5;

// The agent's desk object and a probe that records the library's calls both load from libraryDir_.
// A test may change that folder before StartWith.
class DeskSession : public AgentFixture {
 protected:
  void SetUp() override {
    AgentFixture::SetUp();
    // A lambda reads the folder when the agent creates its session, not at SetUp, which is what
    // lets a test set libraryDir_ first.
    makeDesk_ = [this] { return std::make_unique<TDESK>(libraryDir_); };
  }
  void TearDown() override {
    probe_.reset();
    AgentFixture::TearDown();
  }
  // Starts the agent with the session on and an empty request queue.
  void StartWith(const std::string& more = "", bool deskOn = true) {
    // With DESK=1 the session starts with the agent; deskOn=false lets a test start it later
    // through the menu.
    WriteIni(std::string("[Set]\r\nLang=Eng\r\nReadUct=0\r\nDESK=") + (deskOn ? "1" : "0") +
             "\r\n" + more);
    Start();
    // The probe is attached and reset after Start, so its record holds no calls made during the
    // start. Tests that need those calls turn the session off and on again.
    AttachProbe();
    // The requests queued at start are cleared, so each test sees only the requests it causes.
    form_->ClearRequestQueue();
  }
  void AttachProbe() {
    probe_ = std::make_unique<FakeDeskProbe>(libraryDir_);
    // Reset is called only when the library was found; with a missing folder the probe just
    // reports not Ok.
    if (probe_->Ok()) probe_->Reset();
  }
  // The library posts a command the way the panel does.
  void Command(const TStates& command) {
    probe_->SetCommand(command);
    // The last argument reaches GetCommand as its Int, as the threaded test shows with 42. The
    // message is handled only inside RunPending.
    form_->PostGuarded(DESK_COMMAND_MESSAGE, 0, 77);
    backend_.RunPending();
  }
  static TStates Record(uint8_t code, const std::string& number = "") {
    // The record is zero-initialised, so unused Data bytes and parameters are 0. The number is
    // copied without a terminator and cut at sizeof Data.
    TStates command{};
    command.Command = code;
    command.Port = kPort;
    std::memcpy(command.Data, number.data(), std::min(number.size(), sizeof command.Data));
    return command;
  }
  // Sends what is queued, answering each frame with status 0, and returns
  // the payloads of the call-control frames (commands 18, 34, 36, 38).
  std::vector<Bytes> SendQueued() {
    std::vector<Bytes> sent;
    // The loop allows up to 40 ticks of 100 ms. Each frame is answered with status 0 so that the
    // next queued request can go out, and frames with other first bytes are answered but not
    // returned.
    for (int tick = 0; tick < 40 && !form_->RequestQueue()->Empty(); ++tick) {
      // frames_ is cleared each tick, so frames_.back() is always this tick's frame.
      frames_.clear();
      Advance(100);
      if (frames_.empty()) continue;
      const Bytes& payload = frames_.back().Payload;
      for (uint8_t command : {18, 34, 36, 38})
        if (payload[0] == command) sent.push_back(payload);
      Answer({0});
    }
    return sent;
  }
  std::vector<std::string> QueueKeys() const { return form_->RequestQueue()->Keys(); }
  // One 'A' request answered with these port records (4 bytes each).
  void AnswerPortStates(const Bytes& records) {
    form_->QueueRequest('A');
    frames_.clear();
    Advance(100);
    ASSERT_FALSE(frames_.empty());
    // The records follow three header bytes, and the stored-answer test reads them from offset 3.
    Bytes answer = {0, 22, 0};
    answer.insert(answer.end(), records.begin(), records.end());
    Answer(answer);
  }
  std::vector<TDeskCall> CallsNamed(const std::string& name) const {
    std::vector<TDeskCall> found;
    for (auto& call : probe_->Calls())
      if (call.Name == name) found.push_back(call);
    return found;
  }
  static Bytes DialPayload(const std::string& piece) {
    // Command 18 and the port are followed by eight bytes that EncodeDigits fills with one piece
    // of at most 8 digits.
    Bytes payload = {18, kPort, 0, 0, 0, 0, 0, 0, 0, 0};
    EncodeDigits(piece, 8, payload.data() + 2);
    return payload;
  }
  int CountY() const {
    int n = 0;
    // Duplicate keys are counted too, so two rising ports would give 2.
    for (const auto& key : QueueKeys()) n += key == "Y";
    return n;
  }
  // The file is read on each call, so it shows what a menu click has just written.
  bool IniDesk() const { return TIniFile(IniPath()).ReadBool("Set", "DESK", false); }

  std::string libraryDir_ = DESK_LIBRARY_DIR;
  std::unique_ptr<FakeDeskProbe> probe_;
};
}  // namespace

TEST_F(DeskSession, StartLogsInitsTheLibraryAndQueuesTheInitialRequestsThenPersonal) {
  // Start is called without StartWith, so the queue is not cleared and shows the five initial
  // requests in order, while the log shows Start and Init.
  WriteIni("[Set]\r\nLang=Eng\r\nReadUct=0\r\nDESK=1\r\n");
  Start();
  AttachProbe();
  EXPECT_EQ(CountLines("DESK Start"), 1);
  EXPECT_EQ(CountLines("DESK Init"), 1);
  EXPECT_TRUE(form_->FDeskActive);
  EXPECT_TRUE(form_->DESK1->Checked());
  EXPECT_TRUE(form_->Callcentrum1->Visible());
  EXPECT_EQ(QueueKeys(), (std::vector<std::string>{"C", "I", "x", "V", "p"}));
}

// Init receives a window record inside its bytes. The test takes the pointer out of them and posts
// a command from a second thread.
TEST_F(DeskSession, InitGetsAWindowRecordWhosePostWorksFromAnotherThread) {
  StartWith();
  // The fake was reset after the start: start once more to see Init.
  form_->DESK1Click();
  form_->DESK1Click();
  const auto inits = CallsNamed("Init");
  ASSERT_EQ(inits.size(), 1u);
  EXPECT_EQ(inits[0].Int, 0x8191);
  TDeskWindow* window = nullptr;
  std::memcpy(&window, inits[0].Bytes.data(), sizeof window);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->Post, nullptr);
  form_->ClearRequestQueue();
  probe_->SetCommand(Record(7));
  // The post from the library thread only queues the message. After join, GetCommand has not run
  // yet; it runs once, when RunPending handles the queue on the main thread.
  std::thread library([window] { window->Post(window->Window, DESK_COMMAND_MESSAGE, 0, 42); });
  library.join();
  EXPECT_TRUE(CallsNamed("GetCommand").empty()) << "handled on the main thread only";
  backend_.RunPending();
  const auto gets = CallsNamed("GetCommand");
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0].Int, 42);
  EXPECT_EQ(QueueKeys(), std::vector<std::string>{"#"});
}

// Twenty digits are split into pieces of eight, 8 + 8 + 4, and sent as three dial requests in
// order, while the log carries the whole number.
TEST_F(DeskSession, ATwentyCharacterNumberBecomesThreeRequestsInOrder) {
  StartWith();
  Command(Record(4, "12345678901234567890"));
  EXPECT_EQ(CountLines("DESK Message VOL 12345678901234567890"), 1);
  const std::vector<Bytes> expected = {DialPayload("12345678"), DialPayload("90123456"),
                                       DialPayload("7890")};
  EXPECT_EQ(SendQueued(), expected);
}

// With no terminator in the record, all 48 characters are dialled: 48 / 8 = 6 requests.
TEST_F(DeskSession, AFortyEightCharacterNumberWithoutTerminatorIsDialledWhole) {
  StartWith();
  const std::string number(48, '7');
  Command(Record(4, number));
  EXPECT_EQ(SendQueued().size(), 6u);
  EXPECT_EQ(CountLines("DESK Message VOL " + number), 1);
}

// An empty number and the codes 10 and 255 are each read through GetCommand, three calls in all,
// but they queue nothing and log nothing.
TEST_F(DeskSession, AnEmptyNumberAndCodesAboveNineQueueNothing) {
  StartWith();
  Command(Record(4, ""));
  Command(Record(10));
  Command(Record(255));
  EXPECT_TRUE(form_->RequestQueue()->Empty());
  EXPECT_EQ(CountLines("DESK Message"), 0);
  EXPECT_EQ(CallsNamed("GetCommand").size(), 3u);
}

struct CodeCase {
  uint8_t Code;
  const char* Log;
  Bytes Payload;
};

// Each code maps to a fixed payload: command 18 with a value of its own as the third byte, or 34
// and 38 with the first Data byte as that byte.
TEST_F(DeskSession, EachCommandCodeLogsItsTextAndBecomesItsRequest) {
  StartWith();
  const CodeCase cases[] = {
      {0, "Message SPEAKER (ON/OFF)", {18, kPort, 83}}, {1, "Message MIC (ON/OFF)", {18, kPort, 84}},
      {2, "Message VOLUME UP", {18, kPort, 91}},        {3, "Message VOLUME DOWN", {18, kPort, 92}},
      {5, "Message z FRONTy", {34, kPort, 3}},          {7, "Message TRF", {18, kPort, 88}},
      {8, "Message z HOLDu", {38, kPort, 3}},           {9, "Message PARK (ON/OFF)", {18, kPort, 87}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Log);
    TStates command = Record(c.Code);
    // Data[0] is set for every code, but only the 34 and 38 payloads carry it (3 here).
    command.Data[0] = 3;
    Command(command);
    EXPECT_EQ(CountLines(std::string("DESK ") + c.Log), 1);
    EXPECT_EQ(SendQueued(), std::vector<Bytes>{c.Payload});
  }
  // Code 6 sends command 36 with no port byte: Param1 and Param2, then the first four Data bytes,
  // giving {36, 1, 2, 2, 9, 2, 4}.
  TStates shortNumber = Record(6);
  shortNumber.Param1 = 1;
  shortNumber.Param2 = 2;
  shortNumber.Data[0] = 2;
  shortNumber.Data[1] = 9;
  shortNumber.Data[2] = 2;
  shortNumber.Data[3] = 4;
  Command(shortNumber);
  EXPECT_EQ(CountLines("DESK Message SHORT"), 1);
  EXPECT_EQ(SendQueued(), (std::vector<Bytes>{{36, 1, 2, 2, 9, 2, 4}}));
}

struct PrefixCase {
  std::vector<std::string> Lines;
  std::string Number, Expected;
};

// Lines are tried in order, and the first whose left side starts the number replaces that prefix
// with its right side. So 00123 meets 0= first and becomes 0123, and an empty left side matches
// any number. The number 1 does not start with 12, so 1=5 gives 5. With no match or no lines, the
// number is left as it is.
TEST_F(DeskSession, TranslatePrefixTakesTheFirstMatchingLineOnly) {
  StartWith();
  const PrefixCase cases[] = {
      {{"0=", "00=420"}, "00123", "0123"},
      {{"00=420", "0="}, "00123", "420123"},
      {{"9=0"}, "123", "123"},
      {{"=8", "1=2"}, "123", "8123"},
      {{"12=", "1=5"}, "1", "5"},
      {{}, "555", "555"},
  };
  for (const auto& c : cases) {
    // The lines are set directly, without the ini, to test the translation on its own.
    form_->FPrefixes.Lines = c.Lines;
    EXPECT_EQ(form_->TranslatePrefix(c.Number), c.Expected) << c.Number;
  }
}

TEST_F(DeskSession, TheDialledNumberIsRewrittenByThePrefixSection) {
  // The same rules apply through the ini: the number is rewritten before it is logged and sent.
  StartWith("[Prefix]\r\n0=\r\n00=420\r\n");
  Command(Record(4, "00123"));
  EXPECT_EQ(CountLines("DESK Message VOL 0123"), 1);
  EXPECT_EQ(SendQueued(), std::vector<Bytes>{DialPayload("0123")});
}

// With no library, turning the session on logs an error but still checks the item and stores
// DESK=1. The panel stays hidden and no session is active, and the next click turns it off and
// logs Stop.
TEST_F(DeskSession, ALibraryAbsentLogsErrorAndLeavesTheItemCheckedOffLogsStop) {
  libraryDir_ = "/nonexistent-desk-folder";
  StartWith("", false);
  form_->DESK1Click();
  EXPECT_EQ(CountLines("DESK Error"), 1);
  EXPECT_EQ(CountLines("DESK Start"), 0);
  EXPECT_TRUE(form_->DESK1->Checked());
  EXPECT_FALSE(form_->Callcentrum1->Visible());
  EXPECT_FALSE(form_->FDeskActive);
  EXPECT_TRUE(IniDesk());
  form_->DESK1Click();
  EXPECT_EQ(CountLines("DESK Stop"), 1);
  EXPECT_FALSE(form_->DESK1->Checked());
  EXPECT_FALSE(IniDesk());
}

TEST_F(DeskSession, TurningTheSessionOffDeInitsAndDetachesTheCodec) {
  StartWith();
  form_->DESK1Click();
  EXPECT_EQ(CountLines("DESK Stop"), 1);
  EXPECT_FALSE(form_->Callcentrum1->Visible());
  EXPECT_FALSE(IniDesk());
  EXPECT_EQ(CallsNamed("DeInit").size(), 1u);
  EXPECT_FALSE(form_->FData->DeskMode());
}

// With no active session, a posted command is dropped before GetCommand is called.
TEST_F(DeskSession, ACommandWhileNoSessionIsActiveIsDropped) {
  libraryDir_ = DESK_PARTIAL_LIBRARY_DIR;  // loads, but lacks a name: not ready
  StartWith();
  EXPECT_EQ(CountLines("DESK Error"), 1);
  Command(Record(0));
  EXPECT_TRUE(CallsNamed("GetCommand").empty());
  EXPECT_TRUE(form_->RequestQueue()->Empty());
  EXPECT_EQ(CountLines("DESK Message"), 0);
}

// The first answer has nothing to compare with, so it is stored (3 header bytes + 8 record bytes =
// 11) but not passed on.
TEST_F(DeskSession, TheFirstPortStateAnswerIsOnlyStored) {
  StartWith();
  AnswerPortStates({8, 0, 0, 1, 0, 0, 0, 0});
  EXPECT_TRUE(CallsNamed("PutStates").empty());
  EXPECT_EQ(CountY(), 0);
  EXPECT_EQ(form_->FData->FAnData.Length(), 11u);
}

// The fourth byte of each record is the flag. A Y is queued only where a port with state 8 saw its
// flag go from 0 to 1. Port 2 was set in both answers, so only port 1 counts, and the third,
// identical answer adds none. PutStates gets the record count, 3.
TEST_F(DeskSession, ARisingCallerFlagOnARingingPortGivesExactlyOneY) {
  StartWith();
  AnswerPortStates({0, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 1});
  AnswerPortStates({0, 0, 0, 0, 8, 0, 0, 1, 8, 0, 0, 1});
  EXPECT_EQ(CountY(), 1) << "port 1 rose, port 2 stayed set";
  form_->ClearRequestQueue();
  AnswerPortStates({0, 0, 0, 0, 8, 0, 0, 1, 8, 0, 0, 1});
  EXPECT_EQ(CountY(), 0);
  const auto puts = CallsNamed("PutStates");
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[0].Int, 3);
  EXPECT_EQ(puts[0].Bytes, (Bytes{0, 0, 0, 0, 8, 0, 0, 1, 8, 0, 0, 1}));
}

TEST_F(DeskSession, TheYRequestReadsThePortThatRang) {
  StartWith();
  AnswerPortStates({0, 0, 0, 0, 8, 0, 0, 0});
  // The flag rose on the second record, and the Y request carries that port, 1, as its last byte.
  AnswerPortStates({0, 0, 0, 0, 8, 0, 0, 1});
  frames_.clear();
  Advance(100);
  ASSERT_FALSE(frames_.empty());
  EXPECT_EQ(frames_.back().Payload, (Bytes{0, 47, 1}));
}

// The flag is cleared in records whose state is neither 2 nor 8 (here 5). It is cleared both in
// what the library gets and in FAnData, whose records start after the 3 header bytes.
TEST_F(DeskSession, FlagsOfOtherStatesAreClearedAlsoInTheStoredAnswer) {
  StartWith();
  AnswerPortStates(Bytes(12, 0));
  AnswerPortStates({5, 7, 7, 1, 2, 7, 7, 1, 8, 7, 7, 1});
  const Bytes expected = {5, 7, 7, 0, 2, 7, 7, 1, 8, 7, 7, 1};
  const auto puts = CallsNamed("PutStates");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].Bytes, expected);
  const uint8_t* stored = form_->FData->FAnData.Data();
  EXPECT_EQ(Bytes(stored + 3, stored + 15), expected);
}

// A one-record answer follows a three-record one: PutStates gets 1, and the risen flag still
// queues a Y.
TEST_F(DeskSession, AShorterAnswerPassesOnlyTheRecordsItHolds) {
  StartWith();
  AnswerPortStates(Bytes(12, 0));
  AnswerPortStates({8, 0, 0, 1});
  const auto puts = CallsNamed("PutStates");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].Int, 1);
  EXPECT_EQ(CountY(), 1);
}

// A mailbox answer enables TimerAN, whose tick queues A and F. With ANTimeOut=2 the timer stays on
// while the session runs and stops within a second after the session is turned off.
TEST_F(DeskSession, TheMailboxListStartsTimerANWhichQueuesTheQueueAndOutlivesTheClientTimeOut) {
  StartWith("[Timer]\r\nANTimeOut=2\r\n");
  form_->QueueRequest('V');
  Advance(100);
  Answer({0, 14, 0, 2, 1, 0, 0});
  EXPECT_TRUE(form_->TimerAN.Enabled());
  form_->ClearRequestQueue();
  form_->TimerANTimer();
  EXPECT_EQ(QueueKeys(), (std::vector<std::string>{"A", "F"}));
  // This runs 5 s of ticks, past the 2 s ANTimeOut, and answers every frame.
  for (int tick = 0; tick < 50; ++tick) {
    frames_.clear();
    Advance(100);
    if (!frames_.empty()) Answer({0});
  }
  EXPECT_TRUE(form_->TimerAN.Enabled()) << "kept past ANTimeOut while the session runs";
  form_->DESK1Click();
  for (int tick = 0; tick < 10; ++tick) {
    frames_.clear();
    Advance(100);
    if (!frames_.empty()) Answer({0});
  }
  EXPECT_FALSE(form_->TimerAN.Enabled()) << "the client time-out applies again";
}

// The same client write restarts TimerShorts while the session is on, but after DESK1Click turns
// the session off it leaves the timer stopped.
TEST_F(DeskSession, AClientWriteOfTheShortNumbersRestartsTimerShortsOnlyInTheSession) {
  StartWith();
  form_->TimerShorts.SetEnabled(false);
  const Bytes write = {1, 24, 0, 1, 2, 3};
  form_->FData->NoteStructureWrite(write.data(), static_cast<int>(write.size()));
  EXPECT_TRUE(form_->TimerShorts.Enabled());
  form_->DESK1Click();
  form_->TimerShorts.SetEnabled(false);
  form_->FData->NoteStructureWrite(write.data(), static_cast<int>(write.size()));
  EXPECT_FALSE(form_->TimerShorts.Enabled());
}

TEST_F(DeskSession, AnswersDuringTheSessionReachTheLibrary) {
  StartWith();
  form_->QueueRequest('I');
  Advance(100);
  Answer({0, 1, 2, 40, 3, 0, 0, 0});
  const auto infos = CallsNamed("PutInfo");
  ASSERT_EQ(infos.size(), 1u);
  // The library gets the answer without its leading status byte.
  EXPECT_EQ(infos[0].Bytes, (Bytes{1, 2, 40, 3, 0, 0, 0}));
}

// An empty answer text gives no line, so only two of the three answers reach PutAccLine.
TEST_F(DeskSession, EachBillingRecordGoesToTheLibraryBeforeTheFile) {
  WriteIni("[Set]\r\nLang=Eng\r\nDESK=1\r\nUctFile=" + IniPath() + ".bill\r\n");
  Start();
  AttachProbe();
  form_->ClearRequestQueue();
  for (const std::string text : {"2024-01-01 10:00;21;IN;0601;5", "", "2024-01-01 10:01;22;OUT;0602;7"}) {
    form_->QueueRequest('U');
    frames_.clear();
    Advance(100);
    ASSERT_FALSE(frames_.empty());
    Bytes answer = {0};
    answer.insert(answer.end(), text.begin(), text.end());
    Answer(answer);
  }
  const auto lines = CallsNamed("PutAccLine");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(std::string(lines[1].Bytes.begin(), lines[1].Bytes.end()), "2024-01-01 10:01;22;OUT;0602;7");
}

TEST_F(DeskSession, CallcentrumHandsTheFormRectangleAndTheLanguageTexts) {
  StartWith();
  form_->Left = 10;
  form_->Top = 20;
  form_->Width = 300;
  form_->Height = 200;
  form_->Callcentrum1Click();
  const auto users = CallsNamed("Users");
  ASSERT_EQ(users.size(), 1u);
  // Users gets Width and Height in the Right and Bottom fields, together with the number of
  // language texts.
  TRect rect{};
  std::memcpy(&rect, users[0].Bytes.data(), sizeof rect);
  EXPECT_EQ(rect.Left, 10);
  EXPECT_EQ(rect.Top, 20);
  EXPECT_EQ(rect.Right, 300);
  EXPECT_EQ(rect.Bottom, 200);
  EXPECT_EQ(users[0].Int, form_->FNls->Texts().Count());
  EXPECT_GT(users[0].Int, 0);
}

TEST_F(DeskSession, TheLibraryGetsTheLanguageTextsAfterInitAndAtEachChoiceOfLanguage) {
  // A second language file is copied next to the executable so that it can be chosen below.
  std::filesystem::copy_file(std::string(VESTA_SOURCE_DIR) + "/lang/VAgent.Cz",
                             std::filesystem::path(ExePath()).parent_path() / "VAgent.Cz");
  StartWith();
  // The fake was reset after the start: start once more to see the order.
  form_->DESK1Click();
  form_->DESK1Click();
  std::vector<std::string> names;
  for (const auto& call : probe_->Calls()) names.push_back(call.Name);
  ASSERT_GE(names.size(), 3u);
  // Init is the second call, and PutTexts follows it at once.
  EXPECT_EQ(names[1], "Init");
  EXPECT_EQ(names[2], "PutTexts");
  probe_->Reset();
  form_->LanguageClick(*static_cast<TMenuItem*>(form_->Volbajazyka1->FindChild("Cz1")));
  const auto texts = CallsNamed("PutTexts");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].Int, form_->FNls->Texts().Count());
  // The texts arrive as number=text lines ended by newlines, and the panel title line is compared
  // with the language file.
  const std::string lines(texts[0].Bytes.begin(), texts[0].Bytes.end());
  const std::string title = TIniFile(std::string(VESTA_SOURCE_DIR) + "/lang/VAgent.Cz")
                                .ReadString("Texty", std::to_string(DESK_TEXT_PANEL_TITLE), "");
  ASSERT_FALSE(title.empty());
  EXPECT_NE(lines.find(std::to_string(DESK_TEXT_PANEL_TITLE) + "=" + title + "\n"), std::string::npos) << lines;
}

TEST_F(DeskSession, TheLibraryHearsOnceThatTheLinkFailedAndOnceThatItIsBack) {
  // Small limits bring the failure about within the loop.
  StartWith("[Timer]\r\nMaxTick=3\r\nMaxError=2\r\nMaxErrorTick=20\r\n");
  auto links = [this] {
    std::vector<int> told;
    for (const auto& call : CallsNamed("PutLink")) told.push_back(call.Int);
    return told;
  };
  // Nothing answers: the link is declared failed, and stays so for a while.
  form_->QueueRequest('C');
  for (int step = 0; step < 100 && CountLines("!Err Communication") == 0; ++step) Advance(100);
  ASSERT_EQ(CountLines("!Err Communication with the exchange failed"), 1);
  Advance(1000);
  // PutLink(0) is called once and is not repeated during the second that follows.
  EXPECT_EQ(links(), std::vector<int>{0});
  // After the pause the next request is answered: the link is back.
  frames_.clear();
  for (int step = 0; step < 100 && frames_.empty(); ++step) Advance(100);
  ASSERT_FALSE(frames_.empty());
  Answer({0});
  EXPECT_EQ(CountLines("-OK- Communication with the exchange restored"), 1);
  EXPECT_EQ(links(), (std::vector<int>{0, 1}));
}

TEST_F(DeskSession, ASessionStartedWhileTheLinkIsDownIsToldSoAtOnce) {
  StartWith("[Timer]\r\nMaxTick=3\r\nMaxError=2\r\nMaxErrorTick=200\r\n");
  form_->QueueRequest('C');
  for (int step = 0; step < 100 && CountLines("!Err Communication") == 0; ++step) Advance(100);
  ASSERT_EQ(CountLines("!Err Communication with the exchange failed"), 1);
  // With the link already down, a session started afresh gets PutLink(0) right after Init and
  // PutTexts, without another failure.
  form_->DESK1Click();
  probe_->Reset();
  form_->DESK1Click();
  std::vector<std::string> names;
  for (const auto& call : probe_->Calls()) names.push_back(call.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Init", "PutTexts", "PutLink"}));
  ASSERT_EQ(CallsNamed("PutLink").size(), 1u);
  EXPECT_EQ(CallsNamed("PutLink")[0].Int, 0);
}

TEST_F(DeskSession, ShutdownStopsTheSession) {
  StartWith();
  // Destroying the form ends the session, so DeInit is called once.
  form_.reset();
  EXPECT_EQ(CallsNamed("DeInit").size(), 1u);
}

// The start-up steps as a whole: every key of the settings table reaches
// its field or timer (and its default when absent), and the steps run and
// log in their order whether each part comes up or fails.
#include <functional>
#include <map>
#include <set>

#include "../mail/fake_k9.h"
#include "agent_fixture.h"

namespace {

// Start-up is checked as a whole against a table of settings: each row names an INI section and
// key, its default, a differing given value and a reader that pulls the resulting value back out
// of the main form. One test starts from an empty [Set] section and expects every default, another
// writes every key once with its given value and expects it at each place it lands. Two more
// follow the log through socket, serial port, mail gateway and the desktop call control, once with
// every part coming up and once with each failing, the tick timer ending enabled either way.
struct SettingCase {
  const char* Section;
  const char* Key;
  int Default;
  int Given;
  std::function<int(TMainForm&)> Read;
};

// Every integer and boolean key read at start-up, with a value that is not
// its default.
const SettingCase kSettings[] = {
    {"Set", "IPPort", 1234, 4321, [](TMainForm& f) { return f.ServerSocket1.Port; }},
    {"Log", "Com_In", 1, 0, [](TMainForm& f) { return int(f.Com_In); }},
    {"Log", "Com_PureIn", 1, 0, [](TMainForm& f) { return int(f.Com_PureIn); }},
    {"Log", "Com_Out", 0, 1, [](TMainForm& f) { return int(f.Com_Out); }},
    {"Log", "Com_LocOut", 0, 1, [](TMainForm& f) { return int(f.Com_LocOut); }},
    {"Log", "TCP/IP_In", 1, 0, [](TMainForm& f) { return int(f.TCPIP_In); }},
    {"Log", "TCP/IP_Out", 0, 1, [](TMainForm& f) { return int(f.TCPIP_Out); }},
    {"Log", "Extent", 0, 1, [](TMainForm& f) { return int(f.Extent); }},
    {"Timer", "Interval", 100, 250, [](TMainForm& f) { return f.TimerTick.Interval(); }},
    {"Timer", "ANInterval", 600, 700, [](TMainForm& f) { return f.TimerAN.Interval(); }},
    {"Timer", "ANTimeOut", 10, 11, [](TMainForm& f) { return f.ANTimeOut; }},
    {"Timer", "TrapInterval", 5000, 5100, [](TMainForm& f) { return f.TimerSMS.Interval(); }},
    {"Timer", "MSGInterval", 11000, 12000, [](TMainForm& f) { return f.TimerMSG.Interval(); }},
    {"Timer", "URInterval", 1000, 1100, [](TMainForm& f) { return f.URInterval; }},
    {"Timer", "URInterval", 1000, 1100, [](TMainForm& f) { return f.TimerUR.Interval(); }},
    {"Timer", "URIntervalBezDat", 3000, 3100, [](TMainForm& f) { return f.URIntervalBezDat; }},
    {"Timer", "SWInterval", 600, 650, [](TMainForm& f) { return f.TimerSW.Interval(); }},
    {"Timer", "SWTimeOut", 10, 12, [](TMainForm& f) { return f.SWTimeOut; }},
    {"Timer", "Shorts", 40000, 41000, [](TMainForm& f) { return f.TimerShorts.Interval(); }},
    {"Timer", "MaxTick", 9, 8, [](TMainForm& f) { return f.MaxTick; }},
    {"Timer", "MaxError", 6, 5, [](TMainForm& f) { return f.MaxError; }},
    {"Timer", "MaxErrorTick", 600, 700, [](TMainForm& f) { return f.MaxErrorTick; }},
    {"Set", "MaxCache", 110, 50, [](TMainForm& f) { return f.FCacheSize; }},
    {"Set", "ReadUct", 1, 0, [](TMainForm& f) { return int(f.ReadUct); }},
    {"Set", "SendUct", 0, 1, [](TMainForm& f) { return int(f.SendUct); }},
    {"Set", "DESK", 0, 1, [](TMainForm& f) { return int(f.FDeskEnabled); }},
};

// Adds log helpers that compare lines without their time of day, and a fake mail library kept
// alive for the fixture's lifetime.
class StartupSteps : public AgentFixture {
 protected:
  // The log lines without their time of day.
  std::vector<std::string> Events() const {
    std::vector<std::string> events;
    // substr(12) drops the fixed-width time of day each log line starts with; a line shorter than
    // 12 characters would throw std::out_of_range.
    for (const auto& line : LogLines()) events.push_back(line.substr(12));
    return events;
  }
  // Each line begins with its expected start, in this order and no others.
  void ExpectEvents(const std::vector<std::string>& starts) const {
    const std::vector<std::string> events = Events();
    // ASSERT so that a count mismatch stops before starts is indexed past the events' end.
    ASSERT_EQ(events.size(), starts.size()) << ::testing::PrintToString(events);
    for (size_t i = 0; i < starts.size(); ++i)
      EXPECT_EQ(events[i].substr(0, starts[i].size()), starts[i]) << "line " << i;
  }
  FakeK9 k9_;
};

}  // namespace

TEST_F(StartupSteps, EveryKeyOfTheSettingsTableHasItsDefault) {
  WriteIni("[Set]\r\n");
  Start();
  for (const auto& c : kSettings) EXPECT_EQ(c.Read(*form_), c.Default) << c.Section << " " << c.Key;
  EXPECT_EQ(form_->FPortSettings, "COM2:19200,N,8,1");
  EXPECT_EQ(form_->UctFile, "DATA.NEW");
  // No [Prefix] section leaves the prefix list empty.
  EXPECT_TRUE(form_->FPrefixes.Lines.empty());
}

TEST_F(StartupSteps, EveryKeyOfTheSettingsTableReachesItsFieldOrTimer) {
  std::map<std::string, std::string> sections;
  std::set<std::string> written;
  // URInterval has two rows, one for its field and one for its timer, so the set writes each key
  // only once while both rows are still checked below.
  for (const auto& c : kSettings)
    if (written.insert(c.Key).second)
      sections[c.Section] += std::string(c.Key) + "=" + std::to_string(c.Given) + "\r\n";
  // String settings outside the table are added to [Set] by hand.
  sections["Set"] += "Port=COM1:9600,N,8,1\r\nUctFile=B.TXT\r\n";
  sections["Prefix"] = "0=420\r\n";
  std::string file;
  // std::map orders the sections alphabetically; the INI reader does not depend on section order.
  for (const auto& [section, lines] : sections) file += "[" + section + "]\r\n" + lines;
  WriteIni(file);
  Start();
  for (const auto& c : kSettings) EXPECT_EQ(c.Read(*form_), c.Given) << c.Section << " " << c.Key;
  EXPECT_EQ(form_->FPortSettings, "COM1:9600,N,8,1");
  EXPECT_EQ(form_->UctFile, "B.TXT");
  EXPECT_EQ(form_->FPrefixes.Lines, std::vector<std::string>{"0=420"});
  // MaxCache=50 is not only stored: the cache built at start-up has that size.
  EXPECT_EQ(form_->Cache()->Size(), 50) << "the cache has the size read";
}

// Socket, serial port, then the queue, the mail gateway and the desktop
// call control; the tick runs at the end whatever failed before it.
TEST_F(StartupSteps, EveryPartComesUpInItsOrder) {
  // The mail gateway is built on the fake library's functions, so it comes up instead of failing
  // as it does by default.
  makeMail_ = [](TMailHooks hooks) {
    return std::make_unique<TMail602>(FakeK9::Functions(), hooks);
  };
  makeDesk_ = [] { return std::make_unique<TDESK>(DESK_LIBRARY_DIR); };
  // DESK=1 turns on the desktop call control, whose start and init lines come last.
  WriteIni("[Set]\r\nDESK=1\r\n");
  Start();
  ExpectEvents({"---- Start Vesta Agent ----", "-OK- TCP/IP server open",
                "-OK- Serial port open: COM2:19200,N,8,1", "-OK- Mail gateway started",
                "DESK Start", "DESK Init"});
  // The extra key "p" appears only here, with the mail gateway and the desktop part both up; the
  // failing run below lacks it.
  EXPECT_EQ(form_->RequestQueue()->Keys(), (std::vector<std::string>{"C", "I", "x", "V", "p"}));
  EXPECT_TRUE(form_->TimerTick.Enabled());
  EXPECT_TRUE(form_->DESK1->Checked()) << "the menu marks are set after the session started";
  EXPECT_TRUE(form_->Callcentrum1->Visible());
  // 100 ms is the default tick interval, so exactly one tick has run and sent request number 1.
  Advance(100);
  ASSERT_EQ(frames_.size(), 1u) << "the first tick sends the first request";
  EXPECT_EQ(frames_[0].Number, 1);
}

TEST_F(StartupSteps, EveryPartFailsAndStartUpStillEndsWithTheTickRunning) {
  // 1234 is the default IPPort, so taking it makes the server socket fail.
  backend_.Network().TakenPorts.push_back(1234);
  // A folder that does not exist makes the desktop part fail to start.
  makeDesk_ = [] { return std::make_unique<TDESK>("/nonexistent-desk-folder"); };
  WriteIni("[Set]\r\nPort=COM7:19200,N,8,1\r\nDESK=1\r\n");
  Start();
  ExpectEvents({"---- Start Vesta Agent ----", "!Err TCP/IP server could not be opened",
                "!Err Serial port could not be opened: COM7:19200,N,8,1",
                "!Err Mail gateway not available", "DESK Error", "!Err DESK"});
  EXPECT_EQ(form_->RequestQueue()->Keys(), (std::vector<std::string>{"C", "I", "x", "V"}));
  // The cache and the data object are created even though every part failed.
  ASSERT_NE(form_->Cache(), nullptr);
  EXPECT_NE(form_->FData, nullptr);
  EXPECT_TRUE(form_->TimerTick.Enabled());
  // The DESK menu mark follows the setting even though the part failed, while Callcentrum1 stays
  // hidden.
  EXPECT_TRUE(form_->DESK1->Checked());
  EXPECT_FALSE(form_->Callcentrum1->Visible());
}

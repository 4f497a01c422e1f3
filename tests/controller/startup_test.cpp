/*
 * Each test starts the agent through the fixture with a chosen settings file, arguments or
 * environment and checks what start-up leaves behind: the log lines in their order, values read
 * from the settings table and their defaults, serial and TCP ports opened or refused, the tray and
 * the /hide switch, the translated menus, and the system event log entries when running as a
 * service. Settings are written with WriteIni before Start; tests that start more than once reset
 * the form or call StopAndForget between runs.
 */
#include <sys/stat.h>

#include <regex>
#include <thread>

#include "agent_fixture.h"
#include "platform/system/ini_file.h"
#include "platform/system/system_log.h"

class Startup : public AgentFixture {};

TEST_F(Startup, LogsEachStepInOrder) {
  WriteIni("[Set]\r\nPort=COM2:19200,N,8,1\r\n");
  Start();
  const std::vector<std::string> expected = {
      "---- Start Vesta Agent ----", "-OK- TCP/IP server open",
      "-OK- Serial port open: COM2:19200,N,8,1", "!Err Mail gateway not available"};
  // ASSERT so the loop below never indexes past the log's end.
  ASSERT_EQ(LogLines().size(), expected.size());
  // The mail gateway's line goes on to say why the library could not be used.
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(LogLines()[i].substr(12, expected[i].size()), expected[i]);
  EXPECT_TRUE(form_->Visible());
  EXPECT_TRUE(form_->TimerTick.Enabled());
  // Without the mail gateway the queue lacks the "p" key.
  EXPECT_EQ(form_->RequestQueue()->Keys(), (std::vector<std::string>{"C", "I", "x", "V"}));
  // The baud rate comes from the port string's second field.
  EXPECT_EQ(line_->Settings.BaudRate, 19200);
}

// No WriteIni: the settings file is absent.
TEST_F(Startup, AMissingSettingsFileWarnsOnceAndRunsOnDefaults) {
  Start();
  ASSERT_EQ(backend_.MessageBoxes.size(), 1u);
  EXPECT_EQ(backend_.MessageBoxes[0].Type, mtWarning);
  EXPECT_NE(backend_.MessageBoxes[0].Text.find("settings file"), std::string::npos);
  EXPECT_EQ(form_->FPortSettings, "COM2:19200,N,8,1");
  EXPECT_EQ(form_->ServerSocket1.Port, 1234);
  EXPECT_EQ(form_->TimerTick.Interval(), 100);
  EXPECT_EQ(form_->FCacheSize, 110);
  // COM numbers map to ttyS one lower, as COM7 to /dev/ttyS6 shows in the port test.
  EXPECT_TRUE(line_->Open) << "COM2 is /dev/ttyS1";
  struct stat st {};
  // A non-zero stat result means the path does not exist: defaults are used without writing a
  // file.
  EXPECT_NE(stat(IniPath().c_str(), &st), 0) << "the file is not created";
}

TEST_F(Startup, TheMissingSettingsFileWarningComesInTheLanguageOfTheWindowBehindIt) {
  // No settings file: the default language, English, for the box and the window alike.
  std::string menuBehindTheBox;
  // Captured while the box is up, which shows the window was already translated before the warning
  // appeared.
  backend_.WhileMessageBox = [&] { menuBehindTheBox = form_->MainMenu1->Item(1)->Caption(); };
  Start();
  ASSERT_EQ(backend_.MessageBoxes.size(), 1u);
  // The expected words are read from the shipped English file, so the test follows that file's
  // wording.
  TIniFile english(std::string(VESTA_SOURCE_DIR) + "/lang/VAgent.Eng");
  EXPECT_EQ(backend_.MessageBoxes[0].Text, english.ReadString("Texty", "122", "?"));
  EXPECT_EQ(backend_.MessageBoxes[0].Caption, english.ReadString("Texty", "123", "?"));
  EXPECT_EQ(menuBehindTheBox, english.ReadString("Menu", "200", "?"));
}

TEST_F(Startup, HeadlessTheMissingSettingsFileWarningIsAnErrorLine) {
  // Headless, the warning becomes a single error line instead of a message box.
  headless_ = true;
  Start();
  EXPECT_TRUE(backend_.MessageBoxes.empty());
  EXPECT_EQ(CountLines("!Err Vesta Agent: The settings file was not found"), 1);
}

TEST_F(Startup, ReadsTheSettingsTable) {
  // Lowercase [set] and ipport are still matched; UctFile's spaces are trimmed; MaxCache=0 is
  // accepted; any non-zero number counts as true; values that are not numbers keep their defaults;
  // [Prefix] lines are kept as written, empty values included.
  WriteIni("[set]\r\nipport=4321\r\nMaxCache=0\r\nUctFile=  BILL.TXT  \r\nReadUct=0\r\n"
           "[Log]\r\nTCP/IP_In=0\r\nCom_Out=7\r\nExtent=yes\r\n"
           "[Timer]\r\nInterval=50\r\nMaxTick=abc\r\nMaxError=3\r\n"
           "[Prefix]\r\n0=00420\r\n9=\r\n");
  Start();
  EXPECT_EQ(form_->ServerSocket1.Port, 4321);
  EXPECT_EQ(form_->FCacheSize, 0);
  EXPECT_EQ(form_->UctFile, "BILL.TXT");
  EXPECT_FALSE(form_->ReadUct);
  EXPECT_FALSE(form_->TCPIP_In);
  EXPECT_TRUE(form_->Com_Out) << "any number but 0 is true";
  EXPECT_FALSE(form_->Extent) << "not a number: the default";
  EXPECT_EQ(form_->TimerTick.Interval(), 50);
  EXPECT_EQ(form_->MaxTick, 9);
  EXPECT_EQ(form_->MaxError, 3);
  EXPECT_EQ(form_->FPrefixes.Lines, (std::vector<std::string>{"0=00420", "9="}));
}

TEST_F(Startup, ABadPortOrTakenTcpPortIsLoggedAndTheAgentRunsOn) {
  struct Case {
    std::string port;
    std::string expectedLine;
  };
  // A device that does not exist, a COM name with no device behind it, and a plain device path;
  // each failure names its reason in parentheses.
  const Case cases[] = {
      {"COM7:19200,N,8,1",
       "!Err Serial port could not be opened: COM7:19200,N,8,1 (/dev/ttyS6: No such file or directory)"},
      {"COM0:19200,N,8,1", "!Err Serial port could not be opened: COM0:19200,N,8,1 (\"COM0\" names no serial device)"},
      {"/dev/nothing-here:9600,N,8,1",
       "!Err Serial port could not be opened: /dev/nothing-here:9600,N,8,1 (/dev/nothing-here: No such file or "
       "directory)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    // The previous form is destroyed before each new Start.
    form_.reset();
    WriteIni("[Set]\r\nPort=" + c.port + "\r\n");
    Start();
    EXPECT_EQ(CountLines(c.expectedLine), 1);
    EXPECT_FALSE(form_->CommPax1->Enabled());
    Advance(1000);
    // The port is never opened, so a second of polling transmits no frame.
    EXPECT_TRUE(frames_.empty()) << "nothing is transmitted while the port is closed";
  }
}

// The design device (COM2) stays current, but it may be another line
// entirely: nothing is opened, now or later.
TEST_F(Startup, APortStringSetRefusesIsReportedAndOpensNothing) {
  // Strings the parser refuses: no ":" separator, no device before it, or a parity letter outside
  // n, o, e, m and s.
  const std::pair<const char*, const char*> cases[] = {
      {"COM3", "no \":\" between the device and the line settings"},
      {"/dev/ttyS1", "no \":\" between the device and the line settings"},
      {":19200,N,8,1", "no device before the \":\""},
      {"COM2:19200,Q,8,1", "line settings: \"Q\" is no parity (n, o, e, m or s)"},
  };
  for (const auto& [port, reason] : cases) {
    SCOPED_TRACE(port);
    form_.reset();
    // Cleared per case so open attempts are counted for this string only.
    backend_.SerialOpenTimes.clear();
    WriteIni(std::string("[Set]\r\nPort=") + port + "\r\n");
    Start();
    EXPECT_EQ(CountLines(std::string("!Err Serial port could not be opened: ") + port + " ([Set] Port: " + reason +
                         "; no port is opened)"),
              1)
        << ::testing::PrintToString(LogLines());
    // 70 s of virtual time would reveal any later reopen; none may be attempted.
    Advance(70000);
    EXPECT_TRUE(backend_.SerialOpenTimes.empty());
    EXPECT_FALSE(line_->Open);
  }
}

TEST_F(Startup, ValuesThatAreNotNumbersAreReportedWithTheDefaultUsed) {
  // MaxCache with no value and MaxError with spaces around 7 are not reported: an empty value
  // quietly takes the default and surrounding spaces are trimmed.
  WriteIni("[Set]\r\nIPPort=12ab\r\nMaxCache=\r\n[Log]\r\nExtent=yes\r\nCom_In=0\r\n"
           "[Timer]\r\nMaxTick=abc\r\nMaxError= 7 \r\n");
  Start();
  const std::vector<std::string> expected = {
      "!Err Settings file: [Set] IPPort=12ab is not a valid number; the default 1234 is used",
      "!Err Settings file: [Log] Extent=yes is not a valid number; the default 0 is used",
      "!Err Settings file: [Timer] MaxTick=abc is not a valid number; the default 9 is used",
  };
  std::vector<std::string> reported;
  // Only the settings-file reports are kept, without their time prefix.
  for (const auto& l : LogLines())
    if (l.find("Settings file") != std::string::npos) reported.push_back(l.substr(12));
  EXPECT_EQ(reported, expected);
  EXPECT_EQ(form_->MaxTick, 9);
  EXPECT_EQ(form_->MaxError, 7);
  EXPECT_FALSE(form_->Com_In);
}

TEST_F(Startup, ATakenTcpPortIsLoggedAndPollingStillRuns) {
  backend_.Network().TakenPorts.push_back(1234);
  WriteIni("[Set]\r\n");
  Start();
  EXPECT_EQ(CountLines("!Err TCP/IP server could not be opened (port 1234: Address already in use)"), 1);
  EXPECT_FALSE(form_->ServerSocket1.Active());
  Advance(100);
  // The socket failed, yet the first tick still sends a frame after 100 ms.
  EXPECT_EQ(frames_.size(), 1u);
}

TEST_F(Startup, AGarbledSettingsFileGivesDefaults) {
  // Unparseable bytes, a key without "=", an empty key and empty or non-numeric values all fall
  // back to defaults without stopping start-up.
  WriteIni("\x01\x02garbage\xff\xfe\r\n[Set]\r\nPort\r\nIPPort=12ab\r\n=x\r\nMaxCache=\r\n");
  Start();
  EXPECT_EQ(form_->FPortSettings, "COM2:19200,N,8,1");
  EXPECT_EQ(form_->ServerSocket1.Port, 1234);
  EXPECT_EQ(form_->FCacheSize, 110);
  // The file exists, so the missing-file warning is not shown.
  EXPECT_TRUE(backend_.MessageBoxes.empty()) << "the file exists";
  EXPECT_TRUE(form_->TimerTick.Enabled());
}

TEST_F(Startup, HideStartsInTheTrayAndRetriesWhileNoTrayIsThere) {
  WriteIni("[Set]\r\n");
  backend_.TrayAvailable = false;
  Start({"/hide"});
  EXPECT_FALSE(form_->Visible());
  Advance(300);
  // The tray icon is retried every 100 ms: 300 ms gives 3 failed attempts, the fourth succeeds
  // once the tray appears, and the 500 ms after it add no further attempt.
  EXPECT_EQ(backend_.TrayAddCalls, 3);
  EXPECT_FALSE(form_->FInTray);
  backend_.TrayAvailable = true;
  Advance(100);
  EXPECT_TRUE(form_->FInTray);
  EXPECT_FALSE(form_->FHideAtStart);
  EXPECT_EQ(backend_.TrayTip, "Vesta Agent");
  Advance(500);
  EXPECT_EQ(backend_.TrayAddCalls, 4);
}

TEST_F(Startup, HideIsCaseSensitiveAndCountsInAnyPosition) {
  WriteIni("[Set]\r\n");
  // Neither "/HIDE" nor "-hide" equals "/hide", so the window shows.
  Start({"/HIDE", "-hide"});
  EXPECT_TRUE(form_->Visible());
  form_.reset();
  Start({"x", "/hide"});
  EXPECT_FALSE(form_->Visible());
}

// "/hide" is a parameter equal to it, in any position, the program's own
// (parameter 0) included; nothing else hides the window.
TEST_F(Startup, HideSwitchRules) {
  struct Case {
    std::string ParameterZero;
    std::vector<std::string> Params;
    bool Hidden;
  } cases[] = {
      {"", {}, false},
      {"", {"/hide"}, true},
      {"", {"x", "y", "/hide"}, true},
      {"/hide", {}, true},
      {"", {"/HIDE"}, false},
      {"", {"-hide"}, false},
      {"", {"/hidex"}, false},
      {"", {" /hide"}, false},
      {"", {"x/hide"}, false},
  };
  WriteIni("[Set]\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ParameterZero + " " + ::testing::PrintToString(c.Params));
    form_.reset();
    // ParameterZero stands in for the program's own argument, which is also checked for "/hide".
    Start(c.Params, c.ParameterZero);
    EXPECT_EQ(form_->FHideAtStart, c.Hidden);
    EXPECT_EQ(form_->Visible(), !c.Hidden);
  }
}

TEST_F(Startup, TrayMenuAndClose) {
  WriteIni("[Set]\r\n");
  Start();
  // Hiding to the tray hides the window; a double-click shows it again while the icon stays.
  form_->ShowOnTrayClickClick();
  EXPECT_TRUE(form_->FInTray);
  EXPECT_FALSE(form_->Visible());
  form_->WMTrayNotify(WM_LBUTTONDBLCLK);
  EXPECT_TRUE(form_->Visible());
  EXPECT_TRUE(backend_.TrayShown) << "showing the window keeps the icon";
  form_->ShutDownClick();
  EXPECT_TRUE(backend_.Quitting);
  EXPECT_FALSE(form_->TimerTick.Enabled());
  form_->FormDestroy();
  EXPECT_FALSE(backend_.TrayShown);
}

TEST_F(Startup, TrayClicksArriveAsWindowMessagesFromAnyThread) {
  WriteIni("[Set]\r\n");
  Start();
  form_->ShowOnTrayClickClick();
  int popupX = 0, popupY = 0;
  form_->PopupMenu1->OnPopup = [&](int x, int y) {
    popupX = x;
    popupY = y;
  };
  // A notification from another thread only posts a message; the popup opens once the main thread
  // runs it.
  std::thread([&] { backend_.Tray->OnNotify(WM_RBUTTONUP); }).join();
  EXPECT_EQ(popupY, 0) << "nothing happens before the main thread runs the message";
  backend_.RunPending();
  EXPECT_EQ(popupX, 500);
  // The popup opens 25 pixels above the y that a readable cursor gives.
  EXPECT_EQ(popupY, 400 - 25);
  // With no readable cursor the right click shows the form instead of the popup.
  backend_.CursorReadable = false;
  backend_.Tray->OnNotify(WM_RBUTTONUP);
  backend_.RunPending();
  EXPECT_TRUE(form_->Visible()) << "without a cursor position the form is shown";
}

TEST_F(Startup, WithoutATrayHidingKeepsTheWindow) {
  WriteIni("[Set]\r\n");
  backend_.TrayAvailable = false;
  Start();
  form_->ShowOnTrayClickClick();
  EXPECT_TRUE(form_->Visible());
}

TEST_F(Startup, WithoutALanguageFileTextsAreEmptyAndCaptionsStay) {
  // Without the language file every text is empty and designed captions are left untouched.
  std::filesystem::remove(std::filesystem::path(ExePath()).parent_path() / "VAgent.Eng");
  WriteIni("[Set]\r\n");
  Start();
  EXPECT_EQ(form_->Zastavit1->Caption(), "Zastavit");
  EXPECT_NE(LogLines()[1].find("VAgent.Eng not found"), std::string::npos);
  // The OK line carries an empty text after its marker.
  EXPECT_EQ(LogLines()[2].substr(12), "-OK- ");
  form_->Zastavit1Click();
  // Clicking Zastavit1 does not change its caption either, since the replacement text is empty as
  // well.
  EXPECT_EQ(form_->Zastavit1->Caption(), "Zastavit");
}

TEST_F(Startup, TranslatesMenusAndTicksTheLanguage) {
  WriteIni("[Set]\r\nLang=Eng\r\n");
  Start();
  EXPECT_EQ(form_->MainMenu1->Item(0)->Caption(), "&Agent");
  EXPECT_EQ(form_->Ukonit1->Caption(), "&Exit");
  EXPECT_EQ(form_->Button4->Caption(), "Hide");
  // Item 2 of Volbajazyka1 is ticked for Lang=Eng, item 0 is not.
  EXPECT_TRUE(form_->Volbajazyka1->Item(2)->Checked());
  EXPECT_FALSE(form_->Volbajazyka1->Item(0)->Checked());
  // The baud mark follows the default port string's 19200.
  EXPECT_TRUE(form_->N19200->Checked());
}

TEST_F(Startup, AsTheServiceStartAndEachFailureAlsoGoToTheSystemEventLog) {
  std::vector<std::string> entries;
  // The error entries carry errno as it was: only their words are compared.
  CatchSystemLog([&entries](TEventType type, const std::string& text) {
    // The errno number is replaced by N, so only the words are compared.
    entries.push_back((type == TEventType::Error ? "error " : "info ") +
                      std::regex_replace(text, std::regex("error: \\d+:"), "error: N:"));
  });
  struct Case {
    bool Service;
    std::vector<std::string> Entries;
  } cases[] = {
      {false, {}},
      {true,
       {"info VestaAgent: Start",
        "error VestaAgent error: N: Serial port could not be opened: COM7:19200,N,8,1 (/dev/ttyS6: No such file or "
        "directory)",
        "error VestaAgent error: N: Mail gateway not available"}},
  };
  WriteIni("[Set]\r\nPort=COM7:19200,N,8,1\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Service ? "service" : "window");
    entries.clear();
    // As a window no event log entries are written; as the service the start and each failure are.
    formOptions_.RunAsService = c.Service;
    Start();
    EXPECT_EQ(entries, c.Entries);
    // The service never shows its window; the desktop agent always does.
    EXPECT_NE(form_->Visible(), c.Service) << "the service never shows its window";
    StopAndForget();
  }
  // The catcher is removed so later tests do not write into this test's vector.
  CatchSystemLog(nullptr);
}

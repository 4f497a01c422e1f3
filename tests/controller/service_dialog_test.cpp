// The "Služby" dialog from its menu item, against the test double of
// systemd and a real autostart folder.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "agent_fixture.h"
#include "service/service_dialog.h"

namespace {

// A minimal language file in the INI layout the agent reads, with CRLF line ends; SetUp writes it
// as VAgent.Tst beside the executable and selects it with Lang=Tst, so captions and messages can
// be compared to these exact words. The refusal test relies on text 200 replacing a permission
// failure and on text 161 following a removal whose stop failed.
const char* kTestLanguage =
    "[Common]\r\n0=Desktop session\r\n1=System service\r\n6000=Services\r\n6001=Run as a service\r\n"
    "6002=Start when I log in\r\n102=OK\r\n100=Cancel\r\n"
    "[Texty]\r\n123=Agent\r\n137=Error\r\n148=Working...\r\n161=Removed, though still running.\r\n"
    "200=Only the administrator may do that.\r\n";

// Fixture that moves the autostart folder under the test's own directory and presets an installed,
// automatic, running unit, which each test may override before opening the dialog.
class ServiceDialog : public AgentFixture {
 protected:
  void SetUp() override {
    AgentFixture::SetUp();
    configHome_ = ExtractFileDir(ExePath()) + "/config";
    // Set before any dialog opens, so the autostart entry is read and written under configHome_
    // rather than the real user folder; the argument 1 overwrites any value already present.
    setenv("XDG_CONFIG_HOME", configHome_.c_str(), 1);
    WriteLanguage(kTestLanguage);
    WriteIni("[Set]\r\nLang=Tst\r\n");
    services_.Unit = {true, stAutomatic, true};
  }
  void TearDown() override {
    // Unset so that later tests in the same process do not inherit this fixture's folder.
    unsetenv("XDG_CONFIG_HOME");
    AgentFixture::TearDown();
  }
  void WriteLanguage(const std::string& text) {
    // Binary mode keeps the CRLF line ends exactly as given; the temporary stream is flushed and
    // closed at the end of the statement, before the agent reads the file.
    std::ofstream(ExtractFileDir(ExePath()) + "/VAgent.Tst", std::ios::binary) << text;
  }

  // Opens the dialog from its menu item; action plays the user once
  // systemctl has answered, and what it asked for is answered before the
  // dialog closes.
  void Open(std::function<void(TFSetServ&)> action) {
    // The action is queued for the next modal form, so it must be pushed before the click that
    // shows the dialog. The first Answered waits out the opening query on the worker thread; the
    // second waits for whatever the action started, so its systemctl calls are finished before the
    // modal returns.
    backend_.ModalActions.push_back([this, action](TForm& f) {
      // Relies on the modal form being a TFSetServ, which the translation test confirms through
      // its recorded class name.
      auto& d = static_cast<TFSetServ&>(f);
      ASSERT_TRUE(Answered(d));
      action(d);
      ASSERT_TRUE(Answered(d));
    });
    // The tests read their results right after Open, so by the time this click returns, the queued
    // action has run and the dialog is closed.
    form_->StartItem->Click();
  }
  // Runs the main loop's messages until the dialog works no more (at most
  // 5 s of real time: systemctl is asked on a thread of its own).
  bool Answered(TFSetServ& d) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The worker thread's answer only reaches the dialog through pending main-loop messages, so
    // they must be run for Working() to turn false; the 1 ms sleep keeps the loop from spinning
    // while systemctl is still being asked.
    while (d.Working() && std::chrono::steady_clock::now() < deadline) {
      backend_.RunPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more run delivers anything posted after the last check; the result is false only when 5
    // s passed with the dialog still working.
    backend_.RunPending();
    return !d.Working();
  }
  std::string AutostartFile() const { return configHome_ + "/autostart/VestaAgent.desktop"; }
  std::string ReadAutostart() const {
    std::stringstream s;
    // A missing file yields an empty string, so a failed find reads as a missing Exec line.
    s << std::ifstream(AutostartFile()).rdbuf();
    return s.str();
  }

  // A reference into the backend's service double: Unit, the failure fields and Delay set here are
  // what the dialog's systemctl calls meet, and Calls records each command issued.
  VirtualServiceManager& services_ = backend_.Services;
  std::string configHome_;
};

}  // namespace

TEST_F(ServiceDialog, UnderSystemdOnlyTheServicePageShowsAndItShowsTheUnit) {
  struct Case {
    const char* Name;
    TServiceQuery Unit;
    TSystemError QueryFailure;
    bool Checked;
    int StartType;
    bool StopEnabled;
  } cases[] = {
      {"not installed", {false, stOtherStart, false}, {}, false, stAutomatic, false},
      {"automatic, running", {true, stAutomatic, true}, {}, true, stAutomatic, true},
      {"on demand, stopped", {true, stOnDemand, false}, {}, true, stOnDemand, false},
      {"static, running", {true, stOtherStart, true}, {}, true, -1, true},
      {"unreadable", {true, stOnDemand, true}, {EIO, "Failed to connect to bus"}, false, stAutomatic, false},
  };
  // Started once: every case reopens the dialog on the same running agent.
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    services_.Unit = c.Unit;
    // Set on every pass so each query meets exactly its own failure or none.
    services_.QueryFailure = c.QueryFailure;
    Open([&](TFSetServ& d) {
      EXPECT_TRUE(d.FIsNT);
      EXPECT_FALSE(d.Win95->TabVisible());
      EXPECT_TRUE(d.WinNT->TabVisible());
      EXPECT_EQ(d.PageControl1->ActivePage(), d.WinNT);
      EXPECT_EQ(d.FInstalled, c.Checked);
      EXPECT_EQ(d.CheckNT->Checked(), c.Checked);
      // -1 for a static unit: neither start type the radio group offers matches, so nothing is
      // selected.
      EXPECT_EQ(d.RadioStart->ItemIndex(), c.StartType);
      EXPECT_EQ(d.ButtonStop->Enabled(), c.StopEnabled);
      // BitBtn2 is Cancel, as the translation test shows, so leaving by it keeps the cases from
      // changing the unit.
      d.BitBtn2->Click();
    });
  }
  // The counter is never cleared across the five cases, so one box means only the unreadable case
  // raised one.
  EXPECT_EQ(backend_.MessageBoxes.size(), 1u) << "the unreadable unit is reported";
}

TEST_F(ServiceDialog, OkChangesTheServiceOnlyWhenTheBoxChanged) {
  // The expected install command carries the executable's full path, followed by the start type
  // the dialog chose.
  const std::string install = "install " + ExePath();
  struct Case {
    const char* Name;
    bool Installed;
    std::function<void(TFSetServ&)> User;
    std::vector<std::string> Calls;
  } cases[] = {
      {"untick: stop and remove", true, [](TFSetServ& d) { d.CheckNT->Click(); },
       {"query", "stop", "remove"}},
      {"another start type only", true, [](TFSetServ& d) { d.RadioStart->SetItemIndex(stOnDemand); },
       {"query"}},
      {"tick with Automatic", false, [](TFSetServ& d) { d.CheckNT->Click(); }, {"query", install + " automatic"}},
      {"tick with Manual", false,
       [](TFSetServ& d) {
         d.RadioStart->SetItemIndex(stOnDemand);
         d.CheckNT->Click();
       },
       {"query", install + " manual"}},
      {"tick with no start type", false,
       [](TFSetServ& d) {
         // With no start type chosen, installing falls back to manual, as the expected calls show.
         d.RadioStart->SetItemIndex(-1);
         d.CheckNT->Click();
       },
       {"query", install + " manual"}},
      {"nothing changed", false, [](TFSetServ&) {}, {"query"}},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Running follows Installed, so unticking finds a running unit and stops it before removing
    // it.
    services_.Unit = {c.Installed, stAutomatic, c.Installed};
    // Cleared per case so each comparison starts from the dialog's own opening query.
    services_.Calls.clear();
    Open([&](TFSetServ& d) {
      c.User(d);
      d.BitBtn1->Click();
    });
    EXPECT_EQ(services_.Calls, c.Calls);
  }
  services_.Calls.clear();
  // The last case left the unit uninstalled, so ticking would install it; Cancel must leave only
  // the opening query behind.
  Open([](TFSetServ& d) {
    d.CheckNT->Click();
    d.BitBtn2->Click();
  });
  EXPECT_EQ(services_.Calls, (std::vector<std::string>{"query"})) << "Cancel changes nothing";
  // None of these cases failed, so no message box may have appeared.
  EXPECT_TRUE(backend_.MessageBoxes.empty());
}

TEST_F(ServiceDialog, StopOnlyStopsAndTheButtonStaysWhileTheUnitRuns) {
  Start();
  for (bool timesOut : {false, true}) {
    SCOPED_TRACE(timesOut ? "does not stop" : "stops");
    services_.Unit = {true, stAutomatic, true};
    // The double leaves the unit running when the stop times out, which is what keeps the Stop
    // button enabled.
    services_.StopTimesOut = timesOut;
    services_.Calls.clear();
    Open([&](TFSetServ& d) {
      d.ButtonStop->Click();
      ASSERT_TRUE(Answered(d));
      // Still running after a timed-out stop, so the button stays enabled; after a real stop it is
      // disabled.
      EXPECT_EQ(d.ButtonStop->Enabled(), timesOut);
      EXPECT_TRUE(d.CheckNT->Checked()) << "still installed";
      d.BitBtn2->Click();
    });
    EXPECT_EQ(services_.Calls, (std::vector<std::string>{"query", "stop"}));
    EXPECT_TRUE(services_.Unit.Installed);
  }
}

TEST_F(ServiceDialog, ARefusalIsShownPermissionDeniedInTheAgentsWords) {
  struct Case {
    const char* Name;
    TSystemError Failure;
    bool WithText200;
    std::string Shown;
  } cases[] = {
      {"access denied", {EACCES, "Failed to stop VestaAgent.service: Access denied"}, true,
       "Only the administrator may do that."},
      {"not permitted", {EPERM, ""}, true, "Only the administrator may do that."},
      {"another failure", {EIO, "Failed to stop VestaAgent.service: Unit not loaded."}, true,
       "Failed to stop VestaAgent.service: Unit not loaded."},
      {"a failure without words", {ENOENT, ""}, true, "No such file or directory"},
      {"no text 200 in the language", {EACCES, "Failed to stop VestaAgent.service: Access denied"}, false,
       "Failed to stop VestaAgent.service: Access denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Rewritten before each Start because the language is read at start-up; the short variant
    // lacks texts 200 and 161, so systemd's own words are shown unchanged.
    WriteLanguage(c.WithText200 ? kTestLanguage : "[Texty]\r\n137=Error\r\n");
    Start();
    services_.Unit = {true, stAutomatic, true};
    // Only the stop fails; the removal that follows still succeeds.
    services_.StopFailure = c.Failure;
    services_.Calls.clear();
    backend_.MessageBoxes.clear();
    Open([](TFSetServ& d) {
      d.CheckNT->Click();
      d.BitBtn1->Click();
    });
    // Removed all the same, as asked, and the user told that the old
    // process may still run.
    EXPECT_EQ(services_.Calls, (std::vector<std::string>{"query", "stop", "remove"}));
    EXPECT_FALSE(services_.Unit.Installed);
    // Two boxes: the stop's failure first, then the note that the unit was removed although its
    // process may still run.
    ASSERT_EQ(backend_.MessageBoxes.size(), 2u);
    // EACCES and EPERM become text 200; any other errno shows systemd's message, and with an empty
    // message the errno's standard description, e.g. ENOENT gives "No such file or directory".
    EXPECT_EQ(backend_.MessageBoxes[0].Text, c.Shown);
    EXPECT_EQ(backend_.MessageBoxes[0].Caption, "Error");
    // Information type even though the caption is the language's error text.
    EXPECT_EQ(backend_.MessageBoxes[0].Type, mtInformation);
    // The second box is only compared with the full language, since the short one has no text 161.
    if (c.WithText200) {
      EXPECT_EQ(backend_.MessageBoxes[1].Text, "Removed, though still running.");
    }
    // The agent is stopped so the next case's Start reads the rewritten language file.
    StopAndForget();
  }
}

TEST_F(ServiceDialog, AFailedInstallOrRemovalIsShown) {
  Start();
  services_.Unit = {false, stOtherStart, false};
  // The install's EACCES is reworded to text 200, while the removal's EIO below keeps systemd's
  // words, as the two boxes compared at the end show.
  services_.InstallFailure = {EACCES, "/etc/systemd/system: Permission denied"};
  Open([](TFSetServ& d) {
    d.CheckNT->Click();
    d.BitBtn1->Click();
  });
  services_.Unit = {true, stAutomatic, true};
  services_.RemoveFailure = {EIO, "Failed to disable unit"};
  Open([](TFSetServ& d) {
    d.CheckNT->Click();
    d.BitBtn1->Click();
  });
  ASSERT_EQ(backend_.MessageBoxes.size(), 2u);
  EXPECT_EQ(backend_.MessageBoxes[0].Text, "Only the administrator may do that.");
  EXPECT_EQ(backend_.MessageBoxes[1].Text, "Failed to disable unit");
}

TEST_F(ServiceDialog, WithoutSystemdTheDesktopSessionPageWritesTheAutostartEntryOnEveryOk) {
  // Set before Start, so the dialog finds no systemd and shows only the desktop session page.
  services_.SystemdPresent = false;
  Start();
  auto tick = [](bool on) {
    return [on](TFSetServ& d) {
      EXPECT_FALSE(d.FIsNT);
      EXPECT_TRUE(d.Win95->TabVisible());
      EXPECT_FALSE(d.WinNT->TabVisible());
      EXPECT_EQ(d.PageControl1->ActivePage(), d.Win95);
      d.Check95->SetChecked(on);
      d.BitBtn1->Click();
    };
  };
  Open(tick(true));
  // The entry runs the executable quoted and with /hide, which starts the agent in the tray; the
  // surrounding newlines show Exec is a line of its own.
  EXPECT_NE(ReadAutostart().find("\nExec=\"" + ExePath() + "\" /hide\n"), std::string::npos) << ReadAutostart();

  // Ticked already: OK writes it again, whatever became of it meanwhile.
  Open([this](TFSetServ& d) {
    EXPECT_TRUE(d.Check95->Checked());
    // The entry is overwritten behind the dialog's back; OK must write its own Exec line again
    // rather than trust the ticked box.
    std::ofstream(AutostartFile()) << "[Desktop Entry]\nExec=/elsewhere/agent\n";
    d.BitBtn1->Click();
  });
  EXPECT_NE(ReadAutostart().find("Exec=\"" + ExePath() + "\" /hide"), std::string::npos);

  // Appending Hidden=true makes the dialog read the entry as switched off.
  std::ofstream(AutostartFile(), std::ios::app) << "Hidden=true\n";
  Open([](TFSetServ& d) {
    EXPECT_FALSE(d.Check95->Checked()) << "a hidden entry is switched off";
    d.BitBtn2->Click();
  });
  Open(tick(false));
  // Unticking and pressing OK deletes the entry file.
  EXPECT_FALSE(std::filesystem::exists(AutostartFile()));
  // Calls stays empty through every dialog here, because without systemd not even the opening
  // query is made.
  EXPECT_TRUE(services_.Calls.empty()) << "systemd is not asked";
  EXPECT_TRUE(backend_.MessageBoxes.empty());

  // A file where the folder should be: the refusal is shown.
  std::filesystem::remove_all(configHome_);
  // configHome_ is now a regular file, so creating the autostart folder beneath it fails with
  // ENOTDIR, whose standard text is what the box shows.
  std::ofstream(configHome_) << "not a folder";
  Open(tick(true));
  ASSERT_EQ(backend_.MessageBoxes.size(), 1u);
  EXPECT_EQ(backend_.MessageBoxes[0].Text, "Not a directory");
  // Removed so no stray file is left where the folder was.
  std::filesystem::remove(configHome_);
}

TEST_F(ServiceDialog, TranslatesItselfWhenActivatedPagesFromTheirPlaceAndCentresOverTheWindow) {
  Start();
  Open([](TFSetServ& d) {
    EXPECT_EQ(d.Caption(), "Services");
    // Page captions come from the [Common] keys given by the page control's Tag: 0 for the desktop
    // page, 1 for the service page.
    EXPECT_EQ(d.Win95->Caption(), "Desktop session") << "page control Tag 0: key 0";
    EXPECT_EQ(d.WinNT->Caption(), "System service") << "key 1";
    EXPECT_EQ(d.CheckNT->Caption(), "Run as a service");
    EXPECT_EQ(d.Check95->Caption(), "Start when I log in") << "the login page's box says what it does";
    // The test language has no texts for the radio group, so its designed caption and items stay.
    EXPECT_EQ(d.RadioStart->Caption(), "Start") << "a radio group keeps its caption";
    EXPECT_EQ(d.RadioStart->Items(), (std::vector<std::string>{"Automatic", "Manual"}));
    EXPECT_EQ(d.ButtonStop->Caption(), "Stop");
    EXPECT_EQ(d.BitBtn2->Caption(), "Cancel");
    d.BitBtn2->Click();
  });
  ASSERT_EQ(backend_.Modals.size(), 1u);
  EXPECT_EQ(backend_.Modals[0].ClassName, "TFSetServ");
  // Centred over the main window's client area: a window at Left 100 with ClientWidth 600 and a
  // dialog 400 wide gives 100 + (600 - 400) / 2 = 200; integer division truncates odd differences.
  EXPECT_EQ(backend_.Modals[0].Left, form_->Left + (form_->ClientWidth - backend_.Modals[0].Width) / 2);
  EXPECT_EQ(backend_.Modals[0].Top, form_->Top + (form_->ClientHeight - backend_.Modals[0].Height) / 2);
  // The test language has no text for the item's Tag 212, so its designed caption stays.
  EXPECT_EQ(form_->StartItem->Caption(), "Služby");
  EXPECT_TRUE(form_->StartItem->Enabled());
  EXPECT_EQ(form_->StartItem->Tag, 212);
}

TEST_F(ServiceDialog, WhileSystemctlIsAskedTheDialogSaysSoWaitsAndTheAgentRunsOn) {
  Start();
  std::mutex mutex;
  std::condition_variable wake;
  bool held = false, released = false;
  // Runs inside each systemctl call on the worker thread: it flags held, then blocks until release
  // or 5 s, so the test can inspect the dialog in the middle of a call.
  services_.Delay = [&] {
    std::unique_lock<std::mutex> hold(mutex);
    held = true;
    wake.notify_all();
    wake.wait_for(hold, std::chrono::seconds(5), [&] { return released; });
  };
  auto waitHeld = [&] {
    std::unique_lock<std::mutex> hold(mutex);
    return wake.wait_for(hold, std::chrono::seconds(5), [&] { return held; });
  };
  auto release = [&] {
    std::lock_guard<std::mutex> hold(mutex);
    released = true;
    wake.notify_all();
  };
  // While waiting, the label shows and the box, the radio group and all three buttons are
  // disabled; afterwards the reverse.
  auto controlsWait = [](TFSetServ& d, bool waiting) {
    EXPECT_EQ(d.LabelWorking->Visible(), waiting);
    for (TControl* c : std::initializer_list<TControl*>{d.CheckNT, d.RadioStart, d.ButtonStop, d.BitBtn1, d.BitBtn2})
      EXPECT_EQ(c->Enabled(), !waiting) << c->Name();
  };
  // Queued directly rather than through Open, since Open waits for the answer before its action
  // runs and the test must act while the call is still blocked.
  backend_.ModalActions.push_back([&](TForm& f) {
    auto& d = static_cast<TFSetServ&>(f);
    ASSERT_TRUE(waitHeld());
    EXPECT_EQ(d.LabelWorking->Caption(), "Working...");
    controlsWait(d, true);
    const size_t framesBefore = line_->WriteCalls().size();
    // Virtual time advances while the worker is blocked; new writes on the line show the polling
    // timer keeps running on the main loop.
    backend_.AdvanceMs(1000);
    EXPECT_GT(line_->WriteCalls().size(), framesBefore) << "the polling cycle goes on meanwhile";
    d.SetModalResult(mrCancel);
    // Closing is refused while the query is unanswered.
    EXPECT_FALSE(d.CloseModal()) << "the answer is awaited";
    release();
    ASSERT_TRUE(Answered(d));
    controlsWait(d, false);
    EXPECT_TRUE(d.CheckNT->Checked());
    // Stop: the same again, and the answer is acted on when it comes.
    held = released = false;
    d.ButtonStop->Click();
    ASSERT_TRUE(waitHeld());
    controlsWait(d, true);
    release();
    ASSERT_TRUE(Answered(d));
    EXPECT_FALSE(d.ButtonStop->Enabled()) << "stopped";
    d.BitBtn2->Click();
  });
  form_->StartItem->Click();
  // Only the query and the stop reach systemd: the refused close did not act on the cancel.
  EXPECT_EQ(services_.Calls, (std::vector<std::string>{"query", "stop"}));
  // 0 shows the dialog closed through its own Cancel, without the backend closing it.
  EXPECT_EQ(backend_.ModalsClosedByBackend, 0);
}

/*
 * Drives the billing settings dialog of a running agent through the fixture's scripted modal
 * actions. Clicking the main form's tovn1 item opens the dialog, and each queued action receives
 * the dialog form, inspects or edits its controls, and closes it with OK or Cancel. The tests
 * check four things: the dialog shows the stored settings; OK writes the settings file, turns the
 * timers back on and first tests that the chosen file can be created; Cancel leaves the file and
 * the fields untouched; and browsing keeps a bare name for a file in the program's folder. A bare
 * name is resolved against the data folder, not the current directory.
 */
#include <filesystem>
#include <fstream>

#include "agent_fixture.h"
#include "codec/billing_settings_dialog.h"
#include "platform/system/ini_file.h"

namespace fs = std::filesystem;

// Every test starts from English texts, the download off and the file name DATA.NEW, and each
// expectation below is measured against those three values.
class BillingDialog : public AgentFixture {
 protected:
  void SetUp() override {
    // WriteIni comes between the base SetUp and Start so that the agent starts from these
    // settings.
    AgentFixture::SetUp();
    WriteIni("[Set]\r\nLang=Eng\r\nReadUct=0\r\nUctFile=DATA.NEW\r\n");
    Start();
  }
  // This is the folder of the executable. The tests build file paths from it, and the browse
  // dialog is expected to start there.
  std::string Dir() const { return fs::path(ExePath()).parent_path().string(); }
  // The cast assumes that the modal being shown is the billing dialog, which holds for every modal
  // these tests open through tovn1.
  static TFSetUct& D(TForm& f) { return static_cast<TFSetUct&>(f); }
  // The user's steps, then OK or Cancel.
  void Run(std::function<void(TFSetUct&)> steps, bool ok) {
    // The action is queued before the click because the dialog opens inside tovn1->Click and takes
    // its script from ModalActions. An empty steps function just confirms or cancels the dialog.
    backend_.ModalActions.push_back([steps, ok](TForm& f) {
      if (steps) steps(D(f));
      (ok ? D(f).BitBtnOK : D(f).BitBtnCancel)->Click();
    });
    form_->tovn1->Click();
  }
};

TEST_F(BillingDialog, ShowsTheSettingsAndTheFileEditFollowsTheDownloadBox) {
  backend_.ModalActions.push_back([](TForm& f) {
    auto& d = D(f);
    EXPECT_FALSE(d.CheckBoxUR->Checked());
    EXPECT_FALSE(d.CheckBoxIP->Checked());
    EXPECT_EQ(d.EditUR->Text(), "DATA.NEW");
    EXPECT_FALSE(d.EditUR->Enabled());
    // Two clicks return the box to where it started, so the edit is shown to follow the box both
    // ways, not only to become enabled once.
    d.CheckBoxUR->Click();
    EXPECT_TRUE(d.EditUR->Enabled());
    d.CheckBoxUR->Click();
    EXPECT_FALSE(d.EditUR->Enabled());
    d.BitBtnCancel->Click();
  });
  form_->tovn1->Click();
  // There is exactly one modal, because one click opens the dialog once and Cancel does not reopen
  // it.
  ASSERT_EQ(backend_.Modals.size(), 1u);
  EXPECT_EQ(backend_.Modals[0].Caption, "Billing settings");
}

// The same edits run twice, cancelled first and then confirmed. Since cancel goes first, the ok
// case starts from the untouched SetUp settings; in the other order the cancel check would compare
// against an already changed file.
TEST_F(BillingDialog, OkStoresWritesAndRunsTheTimerCancelChangesNothing) {
  struct Case {
    const char* name;
    bool ok;
    bool readUct, sendUct;
    std::string file;
  };
  const std::string changedFile = "BILL.TXT";
  // Both boxes start off, so one click each turns them on for ok. Cancel keeps both flags false
  // and the name DATA.NEW.
  for (const Case& c : {Case{"cancel", false, false, false, "DATA.NEW"},
                        Case{"ok", true, true, true, changedFile}}) {
    SCOPED_TRACE(c.name);
    std::string iniBefore;
    {
      // The ini is read as raw bytes before the dialog opens, so Cancel can be checked byte for
      // byte, CRLF endings included.
      std::ifstream in(IniPath(), std::ios::binary);
      iniBefore.assign(std::istreambuf_iterator<char>(in), {});
    }
    // This starts true, so the check below fails if the steps never ran.
    bool polledWhileOpen = true;
    Run([&](TFSetUct& d) {
      // The flag is sampled inside the dialog. Polling must be off while the dialog is open and
      // back on after either button closes it.
      polledWhileOpen = form_->TimerTick.Enabled();
      d.CheckBoxUR->Click();
      d.CheckBoxIP->Click();
      d.EditUR->SetText(Dir() + "/" + changedFile);
    }, c.ok);
    EXPECT_FALSE(polledWhileOpen);
    EXPECT_TRUE(form_->TimerTick.Enabled());
    EXPECT_EQ(form_->ReadUct, c.readUct);
    EXPECT_EQ(form_->SendUct, c.sendUct);
    // TimerUR runs only when the download was turned on, so it follows readUct.
    EXPECT_EQ(form_->TimerUR.Enabled(), c.readUct);
    TIniFile ini(IniPath());
    if (c.ok) {
      EXPECT_TRUE(ini.ReadBool("Set", "ReadUct", false));
      EXPECT_TRUE(ini.ReadBool("Set", "SendUct", false));
      EXPECT_EQ(form_->UctFile, Dir() + "/" + changedFile);
      EXPECT_EQ(ini.ReadString("Set", "UctFile", ""), Dir() + "/" + changedFile);
      // OK creates the file to test it and then deletes it, so the path must not exist afterwards.
      EXPECT_FALSE(fs::exists(Dir() + "/" + changedFile)) << "the test file is removed again";
    } else {
      std::ifstream in(IniPath(), std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), iniBefore);
      EXPECT_EQ(form_->UctFile, "DATA.NEW");
    }
  }
}

// OK tries to create the chosen file even though the download box stays off. A refused OK shows
// one error box and keeps the dialog open, so the second queued action is needed to cancel it.
TEST_F(BillingDialog, OkTestsTheFileEvenWithTheDownloadOff) {
  struct Case {
    const char* name;
    std::string file;
    bool closes;
  };
  std::string kept = Dir() + "/kept.txt";
  // An existing file with content checks that the test neither truncates nor appends to it.
  std::ofstream(kept) << "earlier records\r\n";
  const Case cases[] = {
      {"missing folder", Dir() + "/no-such-folder/DATA.NEW", false},
      {"a folder", Dir(), false},
      {"empty name", "", false},
      {"new file", Dir() + "/new.txt", true},
      {"existing file", kept, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These are cleared per case so that the counts below belong to this case alone.
    backend_.MessageBoxes.clear();
    backend_.Modals.clear();
    // The actions capture c by reference and run during the click below, within the same
    // iteration.
    backend_.ModalActions.push_back([&](TForm& f) {
      D(f).EditUR->SetText(c.file);
      D(f).BitBtnOK->Click();
    });
    // Still open after a refused OK: the user cancels.
    backend_.ModalActions.push_back([&](TForm& f) {
      EXPECT_FALSE(c.closes) << "the dialog should have closed";
      D(f).BitBtnCancel->Click();
    });
    form_->tovn1->Click();
    if (c.closes) {
      EXPECT_TRUE(backend_.MessageBoxes.empty());
      EXPECT_EQ(form_->UctFile, c.file);
      // An accepted OK closes the dialog and the cancelling action is never used. It is dropped
      // here so that it does not script the next case.
      backend_.ModalActions.clear();
    } else {
      ASSERT_EQ(backend_.MessageBoxes.size(), 1u);
      EXPECT_EQ(backend_.MessageBoxes[0].Text, "The billing file cannot be created.");
      EXPECT_EQ(backend_.MessageBoxes[0].Caption, "Error");
      EXPECT_EQ(backend_.MessageBoxes[0].Type, mtError);
      EXPECT_NE(form_->UctFile, c.file);
    }
    // The download box was never clicked, so the flag stays off in every case.
    EXPECT_FALSE(form_->ReadUct);
  }
  std::ifstream in(kept);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier records\r\n") << "an existing file is left as it was";
  EXPECT_FALSE(fs::exists(Dir() + "/new.txt"));
}

// Button1 takes the fake save dialog's answer. A file directly in the program's folder is stored
// as a bare name and any other path in full; an empty answer, meaning the dialog was cancelled,
// leaves the edit as it was.
TEST_F(BillingDialog, BrowseKeepsABareNameForAFileInTheProgramsFolder) {
  struct Case {
    std::string chosen;
    std::string stored;
  };
  fs::create_directories(Dir() + "/sub");
  const Case cases[] = {
      {Dir() + "/DATA.NEW", "DATA.NEW"},
      {Dir() + "/other.txt", "other.txt"},
      {Dir() + "/sub/DATA.NEW", Dir() + "/sub/DATA.NEW"},
      {"/tmp/DATA.NEW", "/tmp/DATA.NEW"},
      {"", "DATA.NEW"},  // cancelled: the name stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    backend_.SaveDialogStarts.clear();
    backend_.SaveDialogAnswer = c.chosen;
    std::string edited;
    backend_.ModalActions.push_back([&](TForm& f) {
      D(f).Button1->Click();
      edited = D(f).EditUR->Text();
      D(f).BitBtnCancel->Click();
    });
    form_->tovn1->Click();
    EXPECT_EQ(edited, c.stored);
    // Each case is cancelled, so the stored name never changes and every browse starts from the
    // program folder and DATA.NEW, joined by '|'.
    EXPECT_EQ(backend_.SaveDialogStarts, (std::vector<std::string>{Dir() + "|DATA.NEW"}))
        << "starts in the program's folder with the current name";
  }
}

// A bare file name lives in the data folder, not wherever the process was
// started: the dialog shows it in full, the download writes there.
TEST_F(BillingDialog, ABareNameLivesInTheDataFolderWhereverTheAgentWasStarted) {
  // The current directory moves to a subfolder, so a bare name resolved against it would land in
  // the wrong place.
  const fs::path before = fs::current_path();
  const fs::path elsewhere = fs::path(Dir()) / "elsewhere";
  fs::create_directories(elsewhere);
  fs::current_path(elsewhere);
  std::string shown;
  // LabelPath shows the stored bare name DATA.NEW expanded to the data folder. The edit is then
  // given a new bare name and confirmed.
  Run([&](TFSetUct& d) { shown = d.LabelPath->Caption(); d.EditUR->SetText("BILL.TXT"); }, true);
  EXPECT_EQ(shown, Dir() + "/DATA.NEW");
  EXPECT_EQ(form_->UctFile, "BILL.TXT");
  form_->ReadUct = true;
  // A three-byte reply is fed straight to HandleBillingReply with ReadUct on and
  // BillingResumePending cleared. The checks below expect it to create BILL.TXT in the data folder
  // and not in the current one.
  const std::vector<uint8_t> record = {0, 'R', '1'};
  form_->FData->BillingResumePending = false;
  form_->HandleBillingReply(record.data(), static_cast<int>(record.size()));
  // The directory is restored here, before the checks, so the later tests start from where they
  // began.
  fs::current_path(before);
  EXPECT_TRUE(fs::exists(Dir() + "/BILL.TXT"));
  EXPECT_FALSE(fs::exists(elsewhere / "BILL.TXT"));

  // DataFolder depends on where the executable sits: one under /opt maps to a folder under
  // /var/opt, while one anywhere else uses its own folder.
  struct Case {
    std::string Exe, Folder;
  } cases[] = {{"/opt/vesta-agent/vesta-agent", "/var/opt/vesta-agent"},
               {"/home/op/build/vesta-agent", "/home/op/build"}};
  for (const auto& k : cases) {
    Application->ExeName = k.Exe;
    EXPECT_EQ(form_->DataFolder(), k.Folder);
  }
}

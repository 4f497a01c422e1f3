/*
 * Drives forms through VirtualBackend: a test queues actions in ModalActions, which the backend
 * runs against the form during ShowModal, then checks the result, the order of events and what the
 * backend recorded. When a form is still open after the queued actions, the backend closes it with
 * mrCancel and counts this in ModalsClosedByBackend. TestDialog records its create, activate and
 * close hooks into a vector the test owns, so hook order across a modal run can be compared.
 * Further tests cover button kinds, headless message boxes, memo line splitting, alignment on
 * resize, the directory list and help page mapping.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/application.h"
#include "platform/components/dialog_controls.h"
#include "platform/components/file_controls.h"
#include "platform/components/form.h"
#include "platform/virtual/virtual_backend.h"

namespace {

// A dialog as the system builds them: an OK and a Cancel button and a
// record of the events raised, in order.
class TestDialog : public TForm {
 public:
  // events is captured by reference, so it must outlive the dialog; DoCreate comes last, after the
  // hooks are set, so the create event is recorded.
  explicit TestDialog(std::vector<std::string>& events) : TForm("TestDialog", "TFTest") {
    SetClientSize(200, 100);
    // bkOK and bkCancel give the buttons their modal results, as the BitBtn test below checks.
    Ok = Add<TBitBtn>("BitBtnOK", bkOK);
    Cancel = Add<TBitBtn>("BitBtnCancel", bkCancel);
    OnCreate = [&events] { events.push_back("create"); };
    OnActivate = [&events] { events.push_back("activate"); };
    // The close hook sees the result the button set; answering caNone keeps the form open.
    OnClose = [this, &events](TCloseAction& action) {
      events.push_back("close " + std::to_string(ModalResult()));
      if (RefuseClose) action = caNone;
    };
    DoCreate();
  }
  TBitBtn* Ok;
  TBitBtn* Cancel;
  bool RefuseClose = false;
};

class ModalForm : public ::testing::Test {
 protected:
  VirtualBackend backend_;
  // backend_ is declared first, so it is built before the application that takes it.
  TApplication app_{backend_, {"/opt/vesta/vesta-agent"}};
  std::vector<std::string> events_;
};

TEST_F(ModalForm, ButtonsCloseWithTheirResultAfterCreateActivateAndClose) {
  struct Case {
    const char* button;
    int result;
  };
  for (const Case& c : {Case{"BitBtnOK", mrOK}, Case{"BitBtnCancel", mrCancel}}) {
    SCOPED_TRACE(c.button);
    events_.clear();
    TestDialog dialog(events_);
    // The action is queued before ShowModal and runs once the form is modal; FindChild finds the
    // button by the name given to Add.
    backend_.ModalActions.push_back(
        [&](TForm& f) { static_cast<TButton*>(f.FindChild(c.button))->Click(); });
    EXPECT_EQ(dialog.ShowModal(), c.result);
    // create comes from the constructor, activate from ShowModal, and close carries the clicked
    // button's result.
    EXPECT_EQ(events_, (std::vector<std::string>{"create", "activate", "close " + std::to_string(c.result)}));
    EXPECT_FALSE(dialog.Visible());
    EXPECT_FALSE(dialog.Modal());
  }
  // Every run ended through a button, so the backend never had to close a form itself.
  EXPECT_EQ(backend_.ModalsClosedByBackend, 0);
}

TEST_F(ModalForm, ACloseAnsweredWithNoneKeepsTheFormOpen) {
  TestDialog dialog(events_);
  dialog.RefuseClose = true;
  // First action: OK is clicked but the close hook refuses. The second action then runs with the
  // form still modal.
  backend_.ModalActions.push_back([](TForm& f) { static_cast<TestDialog&>(f).Ok->Click(); });
  backend_.ModalActions.push_back([](TForm& f) {
    EXPECT_TRUE(f.Modal());
    EXPECT_EQ(f.ModalResult(), mrNone) << "the refused result is cleared";
    static_cast<TestDialog&>(f).RefuseClose = false;
    static_cast<TestDialog&>(f).Cancel->Click();
  });
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
  // create, activate, the refused close and the accepted close.
  EXPECT_EQ(events_.size(), 4u);
}

TEST_F(ModalForm, AFormLeftOpenIsCancelledAndTheActiveFormHookRuns) {
  int changes = 0;
  app_.OnActiveFormChange = [&] { ++changes; };
  TestDialog dialog(events_);
  // No action is queued, so the backend closes the form and ShowModal yields mrCancel.
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
  EXPECT_EQ(backend_.ModalsClosedByBackend, 1);
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(backend_.Modals.size(), 1u);
  EXPECT_EQ(backend_.Modals[0].ClassName, "TFTest");
  // The backend records the window class and the outer width, which is the client width of 200
  // plus the frame.
  EXPECT_EQ(backend_.Modals[0].Width, 200 + TForm::kFrameWidth);
}

TEST_F(ModalForm, ADisabledOrPlainButtonDoesNotClose) {
  TestDialog dialog(events_);
  // Add also works on a built dialog; a plain TButton has no modal result, so its click only runs
  // OnClick.
  auto* plain = dialog.Add<TButton>("Button1");
  int clicks = 0;
  plain->OnClick = [&] { ++clicks; };
  backend_.ModalActions.push_back([&](TForm& f) {
    plain->Click();
    static_cast<TestDialog&>(f).Ok->SetEnabled(false);
    // A disabled button ignores Click, so the form stays open until the backend cancels it.
    static_cast<TestDialog&>(f).Ok->Click();
  });
  dialog.ShowModal();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(dialog.ModalResult(), mrCancel) << "closed by the backend, not by the disabled OK";
}

TEST(BitBtn, KindGivesResultRoleAndCaption) {
  struct Case {
    TBitBtnKind kind;
    int result;
    bool isDefault, isCancel;
    const char* caption;
  };
  TForm form("F");
  for (const Case& c : {Case{bkOK, mrOK, true, false, "OK"}, Case{bkCancel, mrCancel, false, true, "Cancel"},
                        Case{bkCustom, 0, false, false, ""}}) {
    // bkCustom gives no result, no default or cancel role and an empty caption, while the class
    // name stays TBitBtn for every kind.
    auto* b = form.Add<TBitBtn>("B", c.kind);
    EXPECT_EQ(b->ModalResult, c.result);
    EXPECT_EQ(b->Default, c.isDefault);
    EXPECT_EQ(b->Cancel, c.isCancel);
    EXPECT_EQ(b->Caption(), c.caption);
    EXPECT_EQ(b->ClassName(), "TBitBtn");
  }
}

TEST(HeadlessMessageBox, GoesToTheLogUnderAnErrorOrBannerTagAndTakesTheDefault) {
  struct Case {
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    const char* tag;
    TModalResult answer;
  };
  VirtualBackend backend;
  TApplication app(backend, {"/x/agent"});
  // With Headless set, message boxes go to OnUnshownMessage instead of the backend.
  app.Headless = true;
  std::vector<std::string> logged;
  app.OnUnshownMessage = [&](const std::string& tag, const std::string& text) {
    logged.push_back(tag + " " + text);
  };
  // Errors and warnings are tagged !Err, information and questions ----; the answer is the default
  // of the button set, mrOK for mbOK and mrYes for mbYesNo.
  for (const Case& c : {Case{mtError, mbOK, "!Err", mrOK}, Case{mtWarning, mbOK, "!Err", mrOK},
                        Case{mtInformation, mbOK, "----", mrOK},
                        Case{mtConfirmation, mbYesNo, "----", mrYes}}) {
    logged.clear();
    EXPECT_EQ(app.MessageBox("Text", "Caption", c.type, c.buttons), c.answer);
    // Each box logs exactly one line: tag, caption, a colon, then the text.
    EXPECT_EQ(logged, (std::vector<std::string>{std::string(c.tag) + " Caption: Text"}));
  }
  EXPECT_TRUE(backend.MessageBoxes.empty());
  app.Headless = false;
  // Once Headless is cleared, the same call reaches the backend.
  app.MessageBox("Shown", "C", mtError, mbOK);
  EXPECT_EQ(backend.MessageBoxes.size(), 1u);
}

TEST(Memo, TextIsSplitAtEveryKindOfLineBreak) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  TForm form("F");
  auto* memo = form.Add<TMemo>("Memo1");
  // CR LF, LF and a lone CR each end a line; a final line break adds no empty line, but a blank
  // line in the middle is kept.
  for (const Case& c : {Case{"", {}}, Case{"one", {"one"}}, Case{"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
                        Case{"a\r\n\r\nb\r\n", {"a", "", "b"}}}) {
    memo->SetText(c.text);
    EXPECT_EQ(memo->Lines(), c.lines) << c.text;
  }
}

TEST(AlignControls, BottomRowsFirstThenTheClientFillsTheRest) {
  TForm form("F");
  form.SetClientSize(300, 200);
  auto* memo = form.Add<TMemo>("Memo1");
  memo->Align = alClient;
  auto* panel = form.Add<TPanel>("Panel1");
  panel->Align = alBottom;
  panel->Height = 41;
  // The bottom panel keeps its height of 41 and sits at 300 - 41 = 259; the client memo fills the
  // 259 rows above it, and both take the full width of 400.
  form.Resize(400, 300);
  EXPECT_EQ(panel->Top, 259);
  EXPECT_EQ(panel->Width, 400);
  EXPECT_EQ(memo->Height, 259);
  EXPECT_EQ(memo->Width, 400);
}

TEST(DirectoryListBox, ChoosesTheNearestExistingFolderAndWidensItsRoot) {
  namespace fs = std::filesystem;
  fs::path base = fs::temp_directory_path() / ("vesta-dirlist-" + std::to_string(::getpid()));
  fs::create_directories(base / "a" / "b");
  TForm form("F");
  auto* dirs = form.Add<TDirectoryListBox>("DirectoryListBox1");
  struct Case {
    std::string path, expected;
  };
  // A trailing separator is dropped, a missing path falls back to its nearest existing ancestor,
  // and ".." is resolved.
  for (const Case& c : {Case{(base / "a" / "b").string(), (base / "a" / "b").string()},
                        Case{(base / "a" / "b" / "").string(), (base / "a" / "b").string()},
                        Case{(base / "a" / "missing" / "deeper").string(), (base / "a").string()},
                        Case{(base / "a" / ".." / "a").string(), (base / "a").string()}}) {
    dirs->SetDirectory(c.path);
    EXPECT_EQ(dirs->Directory(), c.expected) << c.path;
  }
  // A root set to the current folder leaves the folder as it is.
  dirs->SetRoot((base / "a").string());
  EXPECT_EQ(dirs->Directory(), (base / "a").string());
  // base lies above the root a, so choosing it widens the root to /.
  dirs->SetDirectory(base.string());
  EXPECT_EQ(dirs->Root(), "/") << "a folder outside the root shows the whole tree";
  fs::remove_all(base);
}

TEST(Help, ContextsMapToTheirPagesAndUnknownOnesToTheContents) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("vesta-help-" + std::to_string(::getpid()));
  fs::create_directories(dir / "help");
  // The map is an INI whose [Map] section ties context numbers to pages; it sits in a help folder
  // beside the executable path given to the application and is named after HelpFile.
  std::ofstream(dir / "help" / "AGENT.map") << "[Map]\r\n102=log-settings.html\r\n";
  VirtualBackend backend;
  TApplication app(backend, {(dir / "vesta-agent").string()});
  app.HelpFile = "AGENT.HLP";
  // 102 is in the map; 999 is not, so it becomes a contents request for index.html.
  app.HelpContext(102);
  app.HelpContext(999);
  // A partial-key search carries the folder rather than a page; help on help opens
  // using-help.html.
  app.HelpCommand(hcPartialKey, "");
  app.HelpCommand(hcHelpOnHelp);
  std::string folder = (dir / "help").string();
  ASSERT_EQ(backend.HelpRequests.size(), 4u);
  EXPECT_EQ(backend.HelpRequests[0].Page, folder + "/log-settings.html");
  EXPECT_EQ(backend.HelpRequests[1].Command, hcContents);
  EXPECT_EQ(backend.HelpRequests[1].Page, folder + "/index.html");
  EXPECT_EQ(backend.HelpRequests[2].Command, hcPartialKey);
  EXPECT_EQ(backend.HelpRequests[2].Folder, folder);
  EXPECT_EQ(backend.HelpRequests[3].Page, folder + "/using-help.html");
  fs::remove_all(dir);
}

}  // namespace

/*
 * Drives the log settings dialog (TFSetPis) and the log line viewer (TFInfo) through the agent's
 * menu and list box. Each test queues a ModalActions callback before the click, and the backend
 * runs it when the dialog is shown modally; the callback inspects the dialog and closes it with
 * one of its buttons. SetUp writes an ini that sets only Com_Out and Extent, then starts the
 * agent. The tests check the ini bytes after OK or Cancel, that polling is suspended while the
 * settings dialog is open, and the centring arithmetic.
 */
#include <fstream>
#include <sstream>

#include "agent_fixture.h"
#include "log/line_viewer.h"
#include "log/log_settings_dialog.h"
#include "platform/system/ini_file.h"

namespace {
std::string ReadFile(const std::string& path) {
  // Binary mode keeps the CRLFs for a byte-for-byte comparison; a missing file reads as an empty
  // string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

class LogDialogs : public AgentFixture {
 protected:
  void SetUp() override {
    AgentFixture::SetUp();
    WriteIni("[Set]\r\nLang=Eng\r\n[Log]\r\nCom_Out=1\r\nExtent=1\r\n");
    Start();
  }
  TFSetPis& Dialog(TForm& f) { return static_cast<TFSetPis&>(f); }
  // Same order as the dialog's boxes, for comparing the two directly.
  std::vector<bool> Switches() const {
    return {form_->Com_In, form_->Com_PureIn, form_->Com_Out, form_->Com_LocOut, form_->TCPIP_In,
            form_->TCPIP_Out};
  }
};

TEST_F(LogDialogs, TheBoxesShowTheSwitchesAndOkWritesAllSixKeysInOrder) {
  backend_.ModalActions.push_back([this](TForm& f) {
    auto& d = Dialog(f);
    EXPECT_EQ((std::vector<bool>{d.CheckBoxComIn->Checked(), d.CheckBoxComPureIn->Checked(),
                                 d.CheckBoxComOut->Checked(), d.CheckBoxComLocOut->Checked(),
                                 d.CheckBoxIPIn->Checked(), d.CheckBoxIPOut->Checked()}),
              Switches());
    // Only Com_Out comes from the ini; the others show the agent's defaults: on for Com_In,
    // Com_PureIn and TCP/IP_In, off for Com_LocOut and TCP/IP_Out.
    EXPECT_EQ(Switches(), (std::vector<bool>{true, true, true, false, true, false}));
    d.BitBtnOK->Click();
  });
  form_->VpisuLogu1->Click();
  EXPECT_EQ(ReadFile(IniPath()),
            "[Set]\r\nLang=Eng\r\n[Log]\r\nCom_Out=1\r\nExtent=1\r\nCom_In=1\r\nCom_PureIn=1\r\n"
            "Com_LocOut=0\r\nTCP/IP_In=1\r\nTCP/IP_Out=0\r\n")
      << "unchanged switches are written too; Extent is left as it was";
  ASSERT_EQ(backend_.Modals.size(), 1u);
  EXPECT_EQ(backend_.Modals[0].ClassName, "TFSetPis");
  EXPECT_EQ(backend_.Modals[0].Caption, "Log settings") << "translated by its Tag";
}

TEST_F(LogDialogs, OkTakesTheTicksAndCancelChangesNothing) {
  struct Case {
    const char* name;
    bool ok;
    std::vector<bool> expected;
  };
  // Clicking four boxes turns {1,1,1,0,1,0} into {0,1,0,1,1,1} on OK; on Cancel the switches and
  // the ini stay as they were.
  for (const Case& c : {Case{"cancel", false, {true, true, true, false, true, false}},
                        Case{"ok", true, {false, true, false, true, true, true}}}) {
    SCOPED_TRACE(c.name);
    std::string before = ReadFile(IniPath());
    // Captures c by reference; it runs inside the Click below, while c is still alive.
    backend_.ModalActions.push_back([&](TForm& f) {
      auto& d = Dialog(f);
      for (TCheckBox* box : {d.CheckBoxComIn, d.CheckBoxComOut, d.CheckBoxComLocOut, d.CheckBoxIPOut})
        box->Click();
      (c.ok ? d.BitBtnOK : d.BitBtnCancel)->Click();
    });
    form_->VpisuLogu1->Click();
    EXPECT_EQ(Switches(), c.expected);
    TIniFile ini(IniPath());
    if (!c.ok) {
      EXPECT_EQ(ReadFile(IniPath()), before);
    }
    EXPECT_EQ(ini.ReadBool("Log", "Com_In", true), c.expected[0]);
    EXPECT_EQ(ini.ReadBool("Log", "TCP/IP_Out", false), c.expected[5]);
    EXPECT_TRUE(form_->Extent);
    EXPECT_TRUE(ini.ReadBool("Log", "Extent", false));
  }
}

TEST_F(LogDialogs, PollingStopsWhileTheDialogIsOpenAndComesBackAsItWas) {
  for (bool running : {true, false}) {
    SCOPED_TRACE(running ? "running" : "halted");
    // Zastavit1 toggles polling, so a click is needed only when the state differs from this
    // round's.
    if (form_->TimerTick.Enabled() != running) form_->Zastavit1->Click();
    size_t framesBefore = 0;
    backend_.ModalActions.push_back([&](TForm& f) {
      EXPECT_FALSE(form_->TimerTick.Enabled());
      // Frames sent before the dialog are collected first, so any frame seen after the advance was
      // sent while the dialog was open.
      CollectFrames();
      framesBefore = frames_.size();
      Advance(1000);
      EXPECT_EQ(frames_.size(), framesBefore) << "no request goes out while it is open";
      Dialog(f).BitBtnOK->Click();
    });
    form_->VpisuLogu1->Click();
    EXPECT_EQ(form_->TimerTick.Enabled(), running);
  }
}

TEST_F(LogDialogs, SuspendIsNotNested) {
  ASSERT_TRUE(form_->TimerTick.Enabled());
  form_->SuspendPolling();
  form_->SuspendPolling();
  form_->ResumePolling();
  EXPECT_FALSE(form_->TimerTick.Enabled()) << "one saved flag: the second suspend saved 'off'";
}

TEST_F(LogDialogs, CenterOverMainFormDividesTowardZero) {
  struct Case {
    int left, top, dialogWidth, dialogHeight, expectedLeft, expectedTop;
  };
  // The main form's client area is 640 x 420.
  for (const Case& c : {Case{100, 50, 200, 100, 320, 210}, Case{100, 50, 641, 421, 100, 50},
                        Case{100, 50, 701, 423, 70, 49}, Case{0, 0, 1001, 100, -180, 160}}) {
    form_->Moved(c.left, c.top);
    TForm dialog("D");
    dialog.Width = c.dialogWidth;
    dialog.Height = c.dialogHeight;
    form_->CenterOverMainForm(dialog);
    EXPECT_EQ(dialog.Left, c.expectedLeft) << c.dialogWidth;
    EXPECT_EQ(dialog.Top, c.expectedTop) << c.dialogHeight;
  }
}

TEST_F(LogDialogs, ADoubleClickOpensTheSelectedLineAndPollingGoesOn) {
  // The event text spans two lines; the list box item holds it with its CRLF, and the viewer
  // splits it at the CRLF.
  form_->LogEvent("<COM", "first\r\nsecond");
  form_->ListBox1->SetItemIndex(form_->ListBox1->Count() - 1);
  std::string line = form_->ListBox1->Item(form_->ListBox1->Count() - 1);
  backend_.ModalActions.push_back([&](TForm& f) {
    auto& viewer = static_cast<TFInfo&>(f);
    // Unlike the settings dialog, the viewer leaves polling running.
    EXPECT_TRUE(form_->TimerTick.Enabled());
    EXPECT_EQ(viewer.Memo1->Lines(), (std::vector<std::string>{line.substr(0, line.find('\r')), "second"}));
    EXPECT_TRUE(viewer.Memo1->ReadOnly);
    viewer.BitBtn1->Click();
  });
  form_->ListBox1->DblClick();
  ASSERT_EQ(backend_.Modals.size(), 1u);
  EXPECT_EQ(backend_.Modals[0].ClassName, "TFInfo");
  EXPECT_EQ(backend_.Modals[0].Width, 474);
  EXPECT_EQ(backend_.Modals[0].Height, 458);
  // The viewer was closed by its own button, not by the backend.
  EXPECT_EQ(backend_.ModalsClosedByBackend, 0);
}

TEST_F(LogDialogs, ADoubleClickWithNoLineSelectedDoesNothing) {
  // With no selection, the double click opens no dialog.
  form_->ListBox1->SetItemIndex(-1);
  form_->ListBox1->DblClick();
  EXPECT_TRUE(backend_.Modals.empty());
}

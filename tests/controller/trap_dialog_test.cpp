// The trap settings dialog opened from its menu item in the running agent:
// what it shows, what OK stores in memory and in the settings file, what
// Cancel leaves alone, and the polling it suspends.
#include "../mail/fake_k9.h"
#include "agent_fixture.h"
#include "mail/trap_settings_dialog.h"
#include "platform/system/ini_file.h"

namespace {

// Each key in this Trapy section fills one dialog field. Type Q is the third combo item, so the
// first test expects index 2. Lines end in CRLF, like the rest of the written file.
const char* const kTrapSection =
    "[Trapy]\r\nAdresaPrijemce=ops@example.com\r\nTypAdresyPrijemce=Q\r\nSubject=Alarm\r\n"
    "ZpravaComOn=back\r\nZpravaComOff=down\r\n";

// Starts the agent from a settings file that each test chooses, then drives the trap dialog
// through the backend's queue of modal actions.
class TrapDialog : public AgentFixture {
 protected:
  void SetUp() override {
    AgentFixture::SetUp();
    // makeMail_ builds the agent's mail object as a TMail602 over FakeK9::Functions(), with
    // whatever hooks it is handed.
    makeMail_ = [](TMailHooks hooks) {
      return std::make_unique<TMail602>(FakeK9::Functions(), hooks);
    };
  }
  void StartWith(const std::string& trapSection) {
    // Lang=Eng makes the caption and combo texts come out in English. An empty trapSection leaves
    // every Trapy key unset.
    WriteIni("[Set]\r\nLang=Eng\r\n" + trapSection);
    Start();
  }
  // Opens the dialog, lets act work on it, and returns what the file holds.
  void Open(std::function<void(TFSetTrap&)> act) {
    // The action is queued before the menu click, so the modal form shown by that click finds it.
    // The cast assumes that form is the trap dialog. Every action here ends by pressing BitBtn1
    // (Cancel) or BitBtn2 (OK).
    backend_.ModalActions.push_back([act](TForm& f) { act(static_cast<TFSetTrap&>(f)); });
    form_->LoklnTrapy1->Click();
  }
  std::string Saved(const char* key) const {
    return TIniFile(IniPath()).ReadString("Trapy", key, "<none>");
  }
  FakeK9 k9_;
};

}  // namespace

TEST_F(TrapDialog, OpensWithTheCurrentSettingsEachInItsEdit) {
  StartWith(kTrapSection);
  bool suspended = false;
  Open([&](TFSetTrap& d) {
    // Sampled inside the modal action, because by the time Open returns the timer is running
    // again.
    suspended = !form_->TimerTick.Enabled();
    EXPECT_EQ(d.Caption(), "Local trap settings");
    EXPECT_EQ(d.HelpContext, 104);
    EXPECT_EQ(d.MaskEdit3->Text(), "ops@example.com") << "address";
    EXPECT_EQ(d.MaskEdit4->Text(), "Alarm") << "subject";
    EXPECT_EQ(d.MaskEdit1->Text(), "back") << "recovery";
    EXPECT_EQ(d.MaskEdit2->Text(), "down") << "failure";
    // Type Q from kTrapSection selects index 2.
    EXPECT_EQ(d.ComboBox1->ItemIndex(), 2);
    d.BitBtn1->Click();
  });
  EXPECT_TRUE(suspended) << "polling is suspended while the dialog is open";
  EXPECT_TRUE(form_->TimerTick.Enabled()) << "and resumes after it";
}

TEST_F(TrapDialog, TheAddressTypesComeFromTheTextSectionInTheirOrder) {
  // With no Trapy section the items still come from the language texts. ItemTypes pairs each item
  // with its letter, and the blank first item has 0.
  StartWith("");
  std::vector<std::string> items;
  Open([&](TFSetTrap& d) {
    items = d.ComboBox1->Items();
    EXPECT_EQ(d.ItemTypes(), (std::vector<char>{0, 'I', 'Q', 'V', 'L', 'Z'}));
    d.BitBtn1->Click();
  });
  EXPECT_EQ(items, (std::vector<std::string>{"--------", "Internet address", "SMS", "Voice mailbox",
                                             "Local user", "ZModem"}));
}

TEST_F(TrapDialog, TheStoredTypeSelectsItsItem) {
  // An empty type selects the blank item 0. F matches no offered item, so nothing is selected
  // (-1).
  const std::pair<const char*, int> cases[] = {{"", 0},  {"I", 1}, {"Q", 2}, {"V", 3},
                                               {"L", 4}, {"Z", 5}, {"F", -1}};
  for (const auto& [type, item] : cases) {
    SCOPED_TRACE(type);
    // Each case restarts the agent with its own file, so the previous case's type cannot carry
    // over.
    StopAndForget();
    StartWith(std::string("[Trapy]\r\nTypAdresyPrijemce=") + type + "\r\n");
    // -2 is neither an index nor -1, so an action that never ran shows up as a mismatch.
    int selected = -2;
    Open([&](TFSetTrap& d) {
      selected = d.ComboBox1->ItemIndex();
      d.BitBtn1->Click();
    });
    EXPECT_EQ(selected, item);
  }
}

TEST_F(TrapDialog, OkStoresEachEditInItsOwnFieldAndKey) {
  // Item 2 (Q) is left out because kTrapSection already holds Q. Item 0 stores an empty type, so
  // type[0] reads the string's terminating zero, which is what TrapAddressType must then equal.
  const std::pair<int, const char*> choices[] = {{0, ""}, {1, "I"}, {3, "V"}, {4, "L"}, {5, "Z"}};
  for (const auto& [item, type] : choices) {
    SCOPED_TRACE(item);
    StopAndForget();
    StartWith(kTrapSection);
    // The init-capture copies the structured binding into the lambda.
    Open([item = item](TFSetTrap& d) {
      d.MaskEdit3->SetText("noc@example.com");
      d.MaskEdit4->SetText("Exchange");
      d.MaskEdit1->SetText("up again");
      d.MaskEdit2->SetText("gone");
      d.ComboBox1->SetItemIndex(item);
      d.BitBtn2->Click();
    });
    // OK must update both the live TMail602 and the file, so every field is checked in both
    // places.
    const TMail602& mail = *form_->FMail;
    EXPECT_EQ(mail.TrapAddress, "noc@example.com");
    EXPECT_EQ(mail.TrapSubject, "Exchange");
    EXPECT_EQ(mail.MessageComOn, "up again");
    EXPECT_EQ(mail.MessageComOff, "gone");
    EXPECT_EQ(mail.TrapAddressType, type[0]);
    EXPECT_EQ(Saved("AdresaPrijemce"), "noc@example.com");
    EXPECT_EQ(Saved("Subject"), "Exchange");
    EXPECT_EQ(Saved("ZpravaComOn"), "up again");
    EXPECT_EQ(Saved("ZpravaComOff"), "gone");
    EXPECT_EQ(Saved("TypAdresyPrijemce"), type);
  }
}

TEST_F(TrapDialog, CancelChangesNothingInMemoryOrInTheFile) {
  StartWith(kTrapSection);
  Open([](TFSetTrap& d) {
    d.MaskEdit3->SetText("noc@example.com");
    d.MaskEdit2->SetText("");
    d.ComboBox1->SetItemIndex(1);
    // Every change above is made first and then cancelled, so nothing of it may reach memory or
    // the file.
    d.BitBtn1->Click();
  });
  const TMail602& mail = *form_->FMail;
  EXPECT_EQ(mail.TrapAddress, "ops@example.com");
  EXPECT_EQ(mail.MessageComOff, "down");
  EXPECT_EQ(mail.TrapAddressType, 'Q');
  EXPECT_EQ(Saved("AdresaPrijemce"), "ops@example.com");
  EXPECT_EQ(Saved("ZpravaComOff"), "down");
}

// Texts are kept whole up to their limits: 100 characters, the failure
// message 200 (it may say more).
TEST_F(TrapDialog, EachEditKeepsItsTextUpToItsLimit) {
  StartWith("");
  // 250 characters exceed both limits, so each result shows its cut: 100 for MaskEdit1, MaskEdit3
  // and MaskEdit4, and 200 for the failure message in MaskEdit2.
  const std::string longText(250, 'x');
  Open([&](TFSetTrap& d) {
    for (TEdit* edit : {d.MaskEdit1, d.MaskEdit2, d.MaskEdit3, d.MaskEdit4})
      edit->SetText(longText);
    d.BitBtn2->Click();
  });
  const TMail602& mail = *form_->FMail;
  EXPECT_EQ(mail.TrapAddress, longText.substr(0, 100));
  EXPECT_EQ(mail.TrapSubject, longText.substr(0, 100));
  EXPECT_EQ(mail.MessageComOn, longText.substr(0, 100));
  EXPECT_EQ(mail.MessageComOff, longText.substr(0, 200));
}

TEST_F(TrapDialog, AnUnofferedTypeStaysWhenOkIsPressedWithoutAChoice) {
  // F matches no item, so the combo opens with nothing selected. Pressing OK without a choice must
  // keep F in memory and in the file rather than clear it.
  StartWith("[Trapy]\r\nTypAdresyPrijemce=F\r\n");
  Open([](TFSetTrap& d) { d.BitBtn2->Click(); });
  EXPECT_EQ(form_->FMail->TrapAddressType, 'F');
  EXPECT_EQ(Saved("TypAdresyPrijemce"), "F");
}

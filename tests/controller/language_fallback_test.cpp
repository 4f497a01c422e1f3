// The running agent without its language file: start-up warns with empty
// texts, built-in captions stay, and the dialogs and the mail gateway that
// read section [Text] get empty texts, not another language's.
#include <filesystem>

#include "../mail/fake_k9.h"
#include "agent_fixture.h"
#include "mail/trap_settings_dialog.h"

namespace {

// Fixture that can delete the English language file before the agent starts.
class LanguageFallback : public AgentFixture {
 protected:
  // Deletes VAgent.Eng beside the executable so that Start finds no language file; if the file is
  // already gone, std::filesystem::remove returns false and does not throw.
  void RemoveLanguageFile() {
    std::filesystem::remove(std::filesystem::path(ExePath()).parent_path() / "VAgent.Eng");
  }
  FakeK9 k9_;
};

}  // namespace

// With no language file, the one start-up warning is still shown, with an empty text and caption,
// while the form keeps the captions it was built with.
TEST_F(LanguageFallback, AMissingSettingsFileIsStillToldWithEmptyTexts) {
  RemoveLanguageFile();
  Start();
  ASSERT_EQ(backend_.MessageBoxes.size(), 1u);
  EXPECT_EQ(backend_.MessageBoxes[0].Type, mtWarning);
  EXPECT_EQ(backend_.MessageBoxes[0].Text, "");
  EXPECT_EQ(backend_.MessageBoxes[0].Caption, "");
  EXPECT_EQ(form_->Ukonit1->Caption(), "&Ukončit") << "the built-in caption";
  EXPECT_EQ(form_->Caption(), "Vesta Agent");
}

// With VAgent.Eng in place, that same warning carries the settings-file text and the agent
// caption.
TEST_F(LanguageFallback, WithTheFileTheWarningUsesItsTexts) {
  Start();
  ASSERT_EQ(backend_.MessageBoxes.size(), 1u);
  EXPECT_EQ(backend_.MessageBoxes[0].Text,
            "The settings file was not found; the agent starts with its defaults.");
  EXPECT_EQ(backend_.MessageBoxes[0].Caption, "Vesta Agent");
}

TEST_F(LanguageFallback, TrapTextsAndAddressTypesAreEmptyWithoutTheFile) {
  RemoveLanguageFile();
  // Set before Start so that the agent builds its TMail602 gateway over FakeK9's functions.
  makeMail_ = [](TMailHooks hooks) {
    return std::make_unique<TMail602>(FakeK9::Functions(), hooks);
  };
  WriteIni("[Set]\r\nLang=Eng\r\n[Trapy]\r\nTypAdresyPrijemce=V\r\n");
  Start();
  EXPECT_EQ(form_->FMail->MessageComOn, "") << "default of ZpravaComOn: [Text] 200";
  EXPECT_EQ(form_->FMail->MessageComOff, "") << "default of ZpravaComOff: [Text] 299";
  std::vector<std::string> items;
  // Starts at -2 so that a value never set differs from -1, the combo box's "nothing selected".
  int selected = -2;
  // Runs when the trap dialog is shown modally: it records the combo box state and closes the
  // dialog with BitBtn1.
  backend_.ModalActions.push_back([&](TForm& f) {
    auto& d = static_cast<TFSetTrap&>(f);
    items = d.ComboBox1->Items();
    selected = d.ComboBox1->ItemIndex();
    EXPECT_EQ(f.Caption(), "Nastavení lokálních TRAPů") << "the built-in caption";
    d.BitBtn1->Click();
  });
  form_->LoklnTrapy1->Click();
  // The first item is a fixed dash line and the five address-type texts are empty, yet type V
  // still selects index 3.
  EXPECT_EQ(items, (std::vector<std::string>{"--------", "", "", "", "", ""}));
  EXPECT_EQ(selected, 3) << "the type still selects its item";
}

// With the English file present, both messages come from section [Text] 200 and 299 of that file.
TEST_F(LanguageFallback, TrapTextsComeFromTheFileWhenItHasThem) {
  makeMail_ = [](TMailHooks hooks) {
    return std::make_unique<TMail602>(FakeK9::Functions(), hooks);
  };
  WriteIni("[Set]\r\nLang=Eng\r\n");
  Start();
  EXPECT_EQ(form_->FMail->MessageComOn, "Communication with the exchange restored");
  EXPECT_EQ(form_->FMail->MessageComOff, "Communication with the exchange failed");
}

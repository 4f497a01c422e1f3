// Choosing the language from the menu, and what the log says about a
// language file that is not there.
#include <fstream>

#include "agent_fixture.h"
#include "platform/system/ini_file.h"

namespace {
// Fixture that writes language files beside the executable and finds the language menu items.
class LanguageMenu : public AgentFixture {
 protected:
  // Written in binary mode so that the CRLF line ends reach the file exactly as given.
  void WriteLanguage(const std::string& name, const std::string& text) {
    std::ofstream(std::filesystem::path(ExePath()).parent_path() / ("VAgent." + name),
                  std::ios::binary)
        << text;
  }
  // Looks up the child named after the language plus "1", so "De" finds "De1" under Volbajazyka1.
  TMenuItem* Item(const std::string& language) {
    return static_cast<TMenuItem*>(form_->Volbajazyka1->FindChild(language + "1"));
  }
};
}  // namespace

// The German file holds only three keys, so the test can see which captions and texts switch and
// which stay.
TEST_F(LanguageMenu, AClickTranslatesEverythingAtOnceAndIsKept) {
  WriteIni("[Set]\r\nLang=Eng\r\n");
  WriteLanguage("De", "[Common]\r\n101=Verbergen\r\n[Menu]\r\n102=&Beenden\r\n"
                      "[Texty]\r\n123=Vesta Agent DE\r\n");
  Start();
  Item("De")->Click();
  for (const char* language : {"Cz", "De", "Eng", "Spa"})
    EXPECT_EQ(Item(language)->Checked(), std::string(language) == "De") << language;
  EXPECT_EQ(TIniFile(IniPath()).ReadString("Set", "Lang", ""), "De");
  EXPECT_EQ(form_->FNls->Language(), "De");
  EXPECT_EQ(form_->Button4->Caption(), "Verbergen");
  EXPECT_EQ(form_->Ukonit1->Caption(), "&Beenden");
  EXPECT_EQ(form_->Text(txAgentCaption), "Vesta Agent DE");
  // Not in the German file: the English caption stays, the text is gone.
  EXPECT_EQ(form_->MainMenu1->Item(0)->Caption(), "&Agent");
  EXPECT_EQ(form_->Text(txErrorCaption), "");
  // After the switch the language file is not held open.
  EXPECT_FALSE(form_->FNls->IsOpen());

  // The restart reads Lang=De back from the ini, so the German captions and check mark return.
  StopAndForget();
  Start();
  EXPECT_EQ(form_->Ukonit1->Caption(), "&Beenden");
  EXPECT_TRUE(Item("De")->Checked());
}

// After a stop, re-translating gives the stop item the resume text [Texty] 135, not [Menu] 103;
// resuming then gives it 136.
TEST_F(LanguageMenu, WhilePollingIsStoppedTheStopItemStillOffersToResume) {
  WriteIni("[Set]\r\nLang=Eng\r\n");
  WriteLanguage("De", "[Menu]\r\n103=Anhalten\r\n[Texty]\r\n135=Fortsetzen\r\n136=Anhalten\r\n");
  Start();
  form_->Zastavit1Click();
  Item("De")->Click();
  EXPECT_EQ(form_->Zastavit1->Caption(), "Fortsetzen");
  form_->Zastavit1Click();
  EXPECT_EQ(form_->Zastavit1->Caption(), "Anhalten");
}

// Lang=Spa has no file, so its absence is logged once; a further second of ticks adds no line.
TEST_F(LanguageMenu, AMissingLanguageFileIsNamedOnceForEachChoice) {
  WriteIni("[Set]\r\nLang=Spa\r\n");
  Start();
  Advance(1000);
  EXPECT_EQ(CountLines("VAgent.Spa not found"), 1);
  EXPECT_TRUE(Item("Spa")->Checked());
  EXPECT_EQ(form_->Ukonit1->Caption(), "&Ukončit");
  Item("Eng")->Click();
  // Choosing English, whose file exists, adds no "not found" line.
  EXPECT_EQ(CountLines("not found"), 1);
  Item("Cz")->Click();
  EXPECT_EQ(CountLines("VAgent.Cz not found"), 1);
  // The English captions stay: the Czech file has none to give.
  EXPECT_EQ(form_->Ukonit1->Caption(), "&Exit");
}

// The language of the main form, its menus and the numbered texts: chosen
// at start-up from the settings file and changed from the language menu.
#include "controller/main_form.h"
#include "platform/core/application.h"
#include "platform/system/ini_file.h"

void TMainForm::TranslateAtStart(bool settingsFileExists) {
  // The window is translated before the warning, so that the warning and
  // the window behind it speak the same language.
  FNls->OpenFile();
  TranslateMainWindow();
  for (int i = 0; i < Volbajazyka1->Count(); ++i)
    if (Volbajazyka1->Item(i)->Caption() == FNls->Language()) Volbajazyka1->Item(i)->SetChecked(true);
  if (!settingsFileExists) MessageDlg(Text(txSettingsMissing), Text(txAgentCaption), mtWarning, mbOK);
}

void TMainForm::LanguageClick(TMenuItem& sender) {
  if (TComponent* menu = sender.Parent())
    for (int i = 0; i < menu->ChildCount(); ++i) static_cast<TMenuItem*>(menu->Child(i))->SetChecked(false);
  sender.SetChecked(true);
  const std::string language = sender.Caption();
  FNls->SetLanguage(language);
  TranslateMainWindow();
  // Told in the language just chosen.
  WriteIniString("Set", "Lang", language);
  // The stop item's menu caption says "stop"; while polling is stopped it
  // must go on offering to resume.
  if (!TimerTick.Enabled()) CaptionStopItem();
}

// The main form and both menus from the open language file, then the
// numbered texts; closes the file.
void TMainForm::TranslateMainWindow() {
  ReportMissingLanguageFile();
  FNls->TranslateForm(*this, false);
  FNls->TranslateMenu(*MainMenu1);
  FNls->TranslateMenu(*PopupMenu1);
  FNls->LoadTexts();
  FNls->CloseFile();
  TellDeskTexts();
}

// Without its file a language shows the built-in captions and empty texts;
// say why, once for each choice of language.
void TMainForm::ReportMissingLanguageFile() {
  if (FNls->FileExists()) return;
  LogEvent("----", "Language file " + FNls->FileName() +
                        " not found: built-in captions stay and numbered texts are empty");
}

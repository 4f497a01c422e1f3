/*
 * Builds the billing settings form and fills it from the caller's three settings. It shows the
 * resolved file path while the name is edited and writes the settings back only from
 * BitBtnOKClick, after the resolved file passes BillingFileCreatable.
 */
#include "codec/billing_settings_dialog.h"

#include "codec/billing_file.h"
#include "platform/core/application.h"
#include "platform/components/file_controls.h"

TFSetUct::TFSetUct(bool& readUct, bool& sendUct, std::string& uctFile, std::string dataDir,
                   std::function<std::string(TextNumber)> text)
    : TForm("FSetUct", "TFSetUct"),
      readUct_(readUct),
      sendUct_(sendUct),
      uctFile_(uctFile),
      dataDir_(std::move(dataDir)),
      text_(std::move(text)) {
  SetCaption("Nastavení účtování");
  Tag = 3100;
  HelpContext = 105;
  BorderIcons = 0;
  SetClientSize(440, 196);
  CheckBoxUR = AddControl<TCheckBox>(*this, "CheckBoxUR", "Stahovat účtovací data", 3101, 12, 12, 416, 22);
  Label1 = AddControl<TLabel>(*this, "Label1", "Účtovací soubor:", 3102, 12, 44, 150, 18);
  EditUR = Add<TEdit>("EditUR");
  EditUR->SetBounds(12, 64, 310, 28);
  Button1 = AddControl<TButton>(*this, "Button1", "Vyhledat", 103, 330, 64, 98, 28);
  Button1->OnClick = [this] { Button1Click(); };
  LabelPath = AddControl<TLabel>(*this, "LabelPath", "", 0, 12, 96, 416, 18);
  CheckBoxIP =
      AddControl<TCheckBox>(*this, "CheckBoxIP", "Předávat účtovací data na IP", 3103, 12, 122, 416, 22);
  BitBtnOK = Add<TBitBtn>("BitBtnOK", bkOK);
  BitBtnOK->Tag = 102;
  // The file test decides whether OK closes.
  BitBtnOK->ModalResult = mrNone;
  BitBtnOK->SetBounds(124, 156, 90, 30);
  BitBtnOK->OnClick = [this] { BitBtnOKClick(); };
  BitBtnCancel = Add<TBitBtn>("BitBtnCancel", bkCancel);
  BitBtnCancel->SetCaption("Zrušit");
  BitBtnCancel->Tag = 100;
  BitBtnCancel->SetBounds(226, 156, 90, 30);

  CheckBoxUR->OnClick = [this] { CheckBoxURClick(); };
  CheckBoxUR->SetChecked(readUct_);
  // Called directly so that the edit's enabled state follows the loaded setting, whether or not
  // SetChecked fires OnClick.
  CheckBoxURClick();
  CheckBoxIP->SetChecked(sendUct_);
  EditUR->OnChange = [this] { ShowFullPath(); };
  EditUR->SetText(uctFile_);
  // Shown once here, since OnChange was bound before SetText and the label must be right from the
  // start either way.
  ShowFullPath();
}

// For example, the name "uct.txt" with dataDir_ "/data" shows "/data/uct.txt". An empty name, or
// one starting with '/', shows unchanged.
void TFSetUct::ShowFullPath() { LabelPath->SetCaption(BillingFilePath(EditUR->Text(), dataDir_)); }

// Only the file name follows the download switch; CheckBoxIP stays usable either way.
void TFSetUct::CheckBoxURClick() { EditUR->SetEnabled(CheckBoxUR->Checked()); }

void TFSetUct::Button1Click() {
  TSaveDialog dialog;
  dialog.Options = ofHideReadOnly | ofPathMustExist;
  dialog.InitialDir = dataDir_;
  dialog.FileName = EditUR->Text();
  if (!dialog.Execute()) return;
  // A file in the data folder is kept by its name alone.
  const std::string& chosen = dialog.FileName;
  // A file in the data folder is kept as the part after the last '/', which BillingFilePath
  // resolves back to the same file. Any other folder keeps the full path.
  bool inDataDir = ExtractFileDir(chosen) == dataDir_;
  EditUR->SetText(inDataDir ? chosen.substr(chosen.rfind('/') + 1) : chosen);
}

void TFSetUct::BitBtnOKClick() {
  // Tested even with the download off: the setting must stay usable.
  if (!BillingFileCreatable(BillingFilePath(EditUR->Text(), dataDir_))) {
    Application->MessageBox(text_(txBillingFileError), text_(txErrorCaption), mtError, mbOK);
    // The dialog stays open and none of the caller's settings are touched.
    return;
  }
  sendUct_ = CheckBoxIP->Checked();
  readUct_ = CheckBoxUR->Checked();
  // The name is stored as typed, not as resolved, so a bare name keeps following the data folder.
  uctFile_ = EditUR->Text();
  SetModalResult(mrOK);
}

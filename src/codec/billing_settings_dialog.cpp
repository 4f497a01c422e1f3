#include "codec/billing_settings_dialog.h"

#include "codec/billing_file.h"
#include "platform/application.h"
#include "platform/file_controls.h"

TFSetUct::TFSetUct(bool& readUct, bool& sendUct, std::string& uctFile, std::string programDir,
                   std::function<std::string(TextNumber)> text)
    : TForm("FSetUct", "TFSetUct"),
      readUct_(readUct),
      sendUct_(sendUct),
      uctFile_(uctFile),
      programDir_(std::move(programDir)),
      text_(std::move(text)) {
  SetCaption("Nastavení účtování");
  Tag = 3100;
  HelpContext = 105;
  BorderIcons = 0;
  SetClientSize(440, 176);
  CheckBoxUR = AddControl<TCheckBox>(*this, "CheckBoxUR", "Stahovat účtovací data", 3101, 12, 12, 416, 22);
  Label1 = AddControl<TLabel>(*this, "Label1", "Účtovací soubor:", 3102, 12, 44, 150, 18);
  EditUR = Add<TEdit>("EditUR");
  EditUR->SetBounds(12, 64, 310, 28);
  Button1 = AddControl<TButton>(*this, "Button1", "Vyhledat", 103, 330, 64, 98, 28);
  Button1->OnClick = [this] { Button1Click(); };
  CheckBoxIP =
      AddControl<TCheckBox>(*this, "CheckBoxIP", "Předávat účtovací data na IP", 3103, 12, 102, 416, 22);
  BitBtnOK = Add<TBitBtn>("BitBtnOK", bkOK);
  BitBtnOK->Tag = 102;
  // The file test decides whether OK closes.
  BitBtnOK->ModalResult = mrNone;
  BitBtnOK->SetBounds(124, 136, 90, 30);
  BitBtnOK->OnClick = [this] { BitBtnOKClick(); };
  BitBtnCancel = Add<TBitBtn>("BitBtnCancel", bkCancel);
  BitBtnCancel->SetCaption("Zrušit");
  BitBtnCancel->Tag = 100;
  BitBtnCancel->SetBounds(226, 136, 90, 30);

  CheckBoxUR->OnClick = [this] { CheckBoxURClick(); };
  CheckBoxUR->SetChecked(readUct_);
  CheckBoxURClick();
  CheckBoxIP->SetChecked(sendUct_);
  EditUR->SetText(uctFile_);
}

void TFSetUct::CheckBoxURClick() { EditUR->SetEnabled(CheckBoxUR->Checked()); }

void TFSetUct::Button1Click() {
  TSaveDialog dialog;
  dialog.Options = ofHideReadOnly | ofPathMustExist;
  dialog.InitialDir = programDir_;
  dialog.FileName = EditUR->Text();
  if (!dialog.Execute()) return;
  // A file in the program's own folder is kept by its name alone.
  const std::string& chosen = dialog.FileName;
  bool inProgramDir = ExtractFileDir(chosen) == programDir_;
  EditUR->SetText(inProgramDir ? chosen.substr(chosen.rfind('/') + 1) : chosen);
}

void TFSetUct::BitBtnOKClick() {
  // Tested even with the download off: the setting must stay usable.
  if (!BillingFileCreatable(EditUR->Text())) {
    Application->MessageBox(text_(txBillingFileError), text_(txErrorCaption), mtError, mbOK);
    return;
  }
  sendUct_ = CheckBoxIP->Checked();
  readUct_ = CheckBoxUR->Checked();
  uctFile_ = EditUR->Text();
  SetModalResult(mrOK);
}

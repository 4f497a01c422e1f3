/*
 * Builds the mail-gateway settings form in code and copies the caller's four strings into its
 * edits on create. The edits are written back through the stored references only when the form
 * closes with OK. The browse buttons fill the configuration-file edit through an open dialog and
 * the work-directory edit through the caller's chooseFolder. Translation through nls runs on each
 * activation, when one was given.
 */
#include "mail/mail_settings_dialog.h"

#include "language/nls.h"
#include "mail/mail602.h"
#include "platform/core/application.h"
#include "platform/components/file_controls.h"

namespace {
TEdit* AddEdit(TComponent& parent, const char* name, int maxLength, int left, int top, int width) {
  auto* edit = parent.Add<TEdit>(name);
  // maxLength caps what can be typed at the same capacities LoadMailSettings enforces, so the form
  // never holds more than the gateway keeps.
  edit->MaxLength = maxLength;
  edit->SetBounds(left, top, width, 28);
  return edit;
}
}  // namespace

TFSetM602::TFSetM602(std::string& configPath, std::string& workDirectory, std::string& user,
                     std::string& password, TNLS* nls, std::function<void(std::string&)> chooseFolder)
    : TForm("FSetM602", "TFSetM602"),
      configPath_(configPath),
      workDirectory_(workDirectory),
      user_(user),
      password_(password),
      nls_(nls),
      chooseFolder_(std::move(chooseFolder)) {
  SetCaption("Nastavení Mail602");
  Tag = 4000;
  HelpContext = 101;
  BorderIcons = 0;
  SetClientSize(460, 300);
  // The configuration path, the work directory and the user share kPathCapacity, as they do when
  // LoadMailSettings reads them.
  const int path = static_cast<int>(TMail602::kPathCapacity);
  Label1 = AddControl<TLabel>(*this, "Label1", "Cesta na základní konfigurační soubor:", 4001, 12, 10, 400, 18);
  // The browse buttons are as wide as the desktop's narrowest button, so
  // that they stay inside the window.
  MaskEdit1 = AddEdit(*this, "MaskEdit1", path, 12, 30, 350);
  BitBtn3 = AddControl<TButton>(*this, "BitBtn3", "...", 0, 368, 30, 80, 28);
  BitBtn3->OnClick = [this] { BitBtn3Click(); };
  Label2 = AddControl<TLabel>(*this, "Label2", "Pracovní adresář", 4002, 12, 68, 400, 18);
  MaskEdit2 = AddEdit(*this, "MaskEdit2", path, 12, 88, 350);
  BitBtn4 = AddControl<TButton>(*this, "BitBtn4", "...", 0, 368, 88, 80, 28);
  BitBtn4->OnClick = [this] { BitBtn4Click(); };
  GroupBox1 = AddControl<TGroupBox>(*this, "GroupBox1", "Uživatel", 4003, 12, 128, 436, 112);
  Label3 = AddControl<TLabel>(*GroupBox1, "Label3", "Jméno:", 4004, 12, 30, 100, 18);
  MaskEdit3 = AddEdit(*GroupBox1, "MaskEdit3", path, 120, 26, 300);
  Label4 = AddControl<TLabel>(*GroupBox1, "Label4", "Heslo:", 4005, 12, 68, 100, 18);
  MaskEdit4 = AddEdit(*GroupBox1, "MaskEdit4", static_cast<int>(TMail602::kPasswordCapacity), 120, 64, 300);
  MaskEdit4->PasswordChar = '*';
  BitBtn2 = Add<TBitBtn>("BitBtn2", bkOK);
  BitBtn2->Tag = 102;
  BitBtn2->SetBounds(132, 256, 90, 30);
  BitBtn1 = Add<TBitBtn>("BitBtn1", bkCancel);
  BitBtn1->SetCaption("Zrušit");
  BitBtn1->Tag = 100;
  BitBtn1->SetBounds(238, 256, 90, 30);
  OnCreate = [this] { FormCreate(); };
  OnActivate = [this] { FormActivate(); };
  OnClose = [this](TCloseAction& action) { FormClose(action); };
  DoCreate();
}

void TFSetM602::FormCreate() {
  MaskEdit1->SetText(configPath_);
  MaskEdit2->SetText(workDirectory_);
  MaskEdit3->SetText(user_);
  MaskEdit4->SetText(password_);
}

void TFSetM602::FormActivate() {
  // TranslateForm runs on every activation, not once; a null nls leaves the built-in captions.
  if (nls_) nls_->TranslateForm(*this, true);
}

void TFSetM602::FormClose(TCloseAction&) {
  // Cancel, or any other close, leaves the caller's strings untouched.
  if (ModalResult() != mrOK) return;
  configPath_ = MaskEdit1->Text();
  workDirectory_ = MaskEdit2->Text();
  user_ = MaskEdit3->Text();
  password_ = MaskEdit4->Text();
}

void TFSetM602::BitBtn3Click() {
  // A file, not its folder: the setting names the configuration file itself.
  TOpenDialog dialog;
  std::string title = Label1->Caption();
  // The label ends in a colon, which is dropped for the title: "Cesta na základní konfigurační
  // soubor:" loses its ':'.
  if (!title.empty() && title.back() == ':') title.pop_back();
  dialog.Title = title;
  dialog.FileName = MaskEdit1->Text();
  // An empty edit starts the dialog in the home directory; otherwise it starts in the folder of
  // the normalised current path.
  dialog.InitialDir = dialog.FileName.empty() ? HomeDirectory() : ExtractFileDir(NormalPath(dialog.FileName));
  if (dialog.Execute()) MaskEdit1->SetText(dialog.FileName);
}

void TFSetM602::BitBtn4Click() {
  // Without a chooser the button does nothing. The chooser edits path in place, and the result is
  // written back even when unchanged.
  if (!chooseFolder_) return;
  std::string path = MaskEdit2->Text();
  chooseFolder_(path);
  MaskEdit2->SetText(path);
}

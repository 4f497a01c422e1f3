/*
 * The constructor lays out the dialog, wires its handlers, with FormCreate as OnCreate, and calls
 * DoCreate. FormCreate shows one page. On the systemd page it queries the unit on the worker, and
 * ShowWorking keeps the controls disabled until QueryDone applies the answer. The OK button
 * installs or removes the unit the same way and closes the dialog only when the callback comes.
 * FormClose refuses to close while the services object reports work in progress.
 */
#include "service/service_dialog.h"

#include <initializer_list>

#include "language/nls.h"

namespace {
// Without a language file.
constexpr const char* kWorkingCaption = "Pracuji…";
}  // namespace

TFSetServ::TFSetServ(TServices& services, TNLS* nls)
    : TForm("FSetServ", "TFSetServ"), services_(services), nls_(nls) {
  SetCaption("Služby");
  Tag = 6000;
  HelpContext = 106;
  BorderIcons = 0;
  SetClientSize(360, 232);
  PageControl1 = Add<TPageControl>("PageControl1");
  PageControl1->SetBounds(8, 8, 344, 172);
  Win95 = PageControl1->AddPage("Win95", "Windows 95/98");
  Check95 = AddControl<TCheckBox>(*Win95, "Check95", "Spouštět agenta po přihlášení", 6002, 16, 20, 300, 22);
  WinNT = PageControl1->AddPage("WinNT", "Windows NT");
  CheckNT = AddControl<TCheckBox>(*WinNT, "CheckNT", "Spustit jako službu", 6001, 16, 16, 300, 22);
  RadioStart = AddControl<TRadioGroup>(*WinNT, "RadioStart", "Start", 0, 16, 48, 180, 78);
  RadioStart->SetItems({"Automatic", "Manual"});
  RadioStart->SetItemIndex(0);
  ButtonStop = AddControl<TButton>(*WinNT, "ButtonStop", "Stop", 0, 216, 62, 100, 30);
  ButtonStop->OnClick = [this] { ButtonStopClick(); };
  BitBtn1 = Add<TBitBtn>("BitBtn1", bkOK);
  BitBtn1->Tag = 102;
  BitBtn1->SetBounds(84, 192, 90, 30);
  BitBtn1->OnClick = [this] { BitBtn1Click(); };
  BitBtn2 = Add<TBitBtn>("BitBtn2", bkCancel);
  BitBtn2->SetCaption("Zrušit");
  BitBtn2->Tag = 100;
  BitBtn2->SetBounds(186, 192, 90, 30);
  LabelWorking = Add<TLabel>("LabelWorking");
  LabelWorking->SetBounds(12, 198, 64, 18);
  LabelWorking->SetVisible(false);
  OnCreate = [this] { FormCreate(); };
  OnActivate = [this] { FormActivate(); };
  OnClose = [this](TCloseAction& action) { FormClose(action); };
  DoCreate();
}

void TFSetServ::FormCreate() {
  FIsNT = services_.IsNT();
  Win95->SetTabVisible(!FIsNT);
  WinNT->SetTabVisible(FIsNT);
  if (!FIsNT) {
    PageControl1->SetActivePage(Win95);
    Check95->SetChecked(services_.IsWin95ServiceSet());
    return;
  }
  PageControl1->SetActivePage(WinNT);
  // Working is shown before the query starts, so the user cannot act on the default settings in
  // the meantime.
  ShowWorking(true);
  services_.QueryNTService([this](bool installed, const TServiceQuery& query) { QueryDone(installed, query); });
}

void TFSetServ::QueryDone(bool installed, const TServiceQuery& query) {
  FInstalled = installed;
  // The reported start type is used directly as the radio index. The install path compares the
  // index with stAutomatic in the same way.
  if (installed) RadioStart->SetItemIndex(query.StartType);
  CheckNT->SetChecked(FInstalled);
  // Counts as not running when it could not be read.
  stopEnabled_ = installed && query.Running;
  ShowWorking(false);
}

void TFSetServ::ShowWorking(bool working) {
  const std::string text = nls_ ? nls_->GetText(txServiceWorking) : std::string();
  LabelWorking->SetCaption(text.empty() ? kWorkingCaption : text);
  LabelWorking->SetVisible(working);
  for (TControl* control : std::initializer_list<TControl*>{CheckNT, RadioStart, BitBtn1, BitBtn2})
    control->SetEnabled(!working);
  // Stop is enabled only when nothing is being asked and the last answer said the unit runs.
  ButtonStop->SetEnabled(!working && stopEnabled_);
}

void TFSetServ::FormActivate() {
  if (nls_) nls_->TranslateForm(*this, true);
}

// The answer is awaited: closing now would leave it nobody to tell.
void TFSetServ::FormClose(TCloseAction& action) {
  if (Working()) action = caNone;
}

void TFSetServ::CloseWhenDone() {
  ShowWorking(false);
  // Ends the modal loop with OK once the install or the removal has answered, whether it succeeded
  // or not.
  SetModalResult(mrOK);
}

void TFSetServ::BitBtn1Click() {
  if (!FIsNT) {
    // Written again each time, whether or not it changed.
    services_.SetWin95Service(Check95->Checked());
    return;
  }
  // The start type applies only to a new installation.
  if (CheckNT->Checked() == FInstalled) return;
  ShowWorking(true);
  if (CheckNT->Checked())
    services_.InstallNTService(RadioStart->ItemIndex() != stAutomatic, [this] { CloseWhenDone(); });
  else
    services_.StopNTService(true, [this](bool) { CloseWhenDone(); });
}

void TFSetServ::ButtonStopClick() {
  ShowWorking(true);
  services_.StopNTService(false, [this](bool stopped) {
    // Stop stays enabled unless the answer says the unit stopped.
    stopEnabled_ = !stopped;
    ShowWorking(false);
  });
}

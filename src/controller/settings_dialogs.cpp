// The settings dialogs of the main menu, the line viewer, and the helpers
// every modal dialog goes through.
#include "codec/billing_settings_dialog.h"
#include "controller/main_form.h"
#include "dialogs/about_box.h"
#include "log/line_viewer.h"
#include "log/log_settings_dialog.h"
#include "platform/core/application.h"
#include "platform/system/ini_file.h"
#include "service/service_dialog.h"

void TMainForm::SuspendPolling() {
  // One saved state: the pair does not nest.
  FTickWasEnabled = TimerTick.Enabled();
  TimerTick.SetEnabled(false);
}

void TMainForm::ResumePolling() { TimerTick.SetEnabled(FTickWasEnabled); }

void TMainForm::CenterOverMainForm(TForm& dialog) {
  // Integer division toward zero: a dialog wider than the form sits left of it.
  dialog.Left = Left + (ClientWidth - dialog.Width) / 2;
  dialog.Top = Top + (ClientHeight - dialog.Height) / 2;
}

int TMainForm::ShowDialog(TForm& dialog) {
  FNls->TranslateForm(dialog, true);
  CenterOverMainForm(dialog);
  return dialog.ShowModal();
}

void TMainForm::VpisuLogu1Click() {
  SuspendPolling();
  TFSetPis dialog(Com_In, Com_PureIn, Com_Out, Com_LocOut, TCPIP_In, TCPIP_Out);
  if (ShowDialog(dialog) == mrOK) WriteLogSwitches();
  ResumePolling();
}

void TMainForm::WriteLogSwitches() {
  // All six, changed or not, in this order; Extent stays as the file has it.
  TIniFile ini(FIniFileName);
  ini.WriteBool("Log", "Com_In", Com_In);
  ini.WriteBool("Log", "Com_PureIn", Com_PureIn);
  ini.WriteBool("Log", "Com_Out", Com_Out);
  ini.WriteBool("Log", "Com_LocOut", Com_LocOut);
  ini.WriteBool("Log", "TCP/IP_In", TCPIP_In);
  ini.WriteBool("Log", "TCP/IP_Out", TCPIP_Out);
  SettingsSaved(ini);
}

void TMainForm::tovn1Click() {
  SuspendPolling();
  TFSetUct dialog(ReadUct, SendUct, UctFile, DataFolder(),
                  [this](TextNumber n) { return Text(n); });
  if (ShowDialog(dialog) == mrOK) {
    TimerUR.SetEnabled(ReadUct);
    TIniFile ini(FIniFileName);
    ini.WriteBool("Set", "ReadUct", ReadUct);
    ini.WriteBool("Set", "SendUct", SendUct);
    ini.WriteString("Set", "UctFile", UctFile);
    SettingsSaved(ini);
  }
  ResumePolling();
}

void TMainForm::ListBox1DblClick() {
  int selected = ListBox1->ItemIndex();
  if (selected < 0) return;
  // Polling goes on: lines keep arriving while the viewer is open.
  TFInfo viewer(ListBox1->Item(selected));
  ShowDialog(viewer);
}

void TMainForm::Oaplikaci1Click() {
  if (!AboutBox) return;
  // The box translates itself when activated and is kept for the next time.
  CenterOverMainForm(*AboutBox);
  AboutBox->ShowModal();
}

void TMainForm::StartItemClick() {
  TServices services(Application->Backend().ServiceManager(),
                     TAutostartEntry(TAutostartEntry::UserFolder()), Application->ExeName,
                     [this](TextNumber n) { return Text(n); });
  // The dialog translates itself each time it is activated.
  TFSetServ dialog(services, FNls.get());
  CenterOverMainForm(dialog);
  dialog.ShowModal();
}

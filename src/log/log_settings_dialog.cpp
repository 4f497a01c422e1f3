/*
 * Builds the log settings form in code: six check boxes in a serial column and a TCP/IP column,
 * each tied to one of the caller's bools. switches_ and boxes_ list them in the same order and are
 * paired by index. FormCreate copies each bool into its box, and FormClose copies the boxes back
 * only when the form closed with OK.
 */
#include "log/log_settings_dialog.h"

namespace {
// Wide enough for the longest caption of every language file.
constexpr int kSerialLeft = 14, kTcpLeft = 300, kSerialWidth = 276, kTcpWidth = 196;

TCheckBox* AddBox(TGroupBox* group, const char* name, const char* caption, int tag, int left, int top) {
  // The width follows the column: any left other than kSerialLeft gets the TCP/IP width.
  return AddControl<TCheckBox>(*group, name, caption, tag, left, top,
                               left == kSerialLeft ? kSerialWidth : kTcpWidth, 22);
}

void AddColumnCaption(TGroupBox* group, const char* name, const char* caption, int tag, int left) {
  AddControl<TLabel>(*group, name, caption, tag, left, 24, left == kSerialLeft ? kSerialWidth : kTcpWidth, 18)
      ->FontBold = true;
}
}  // namespace

// switches_ holds pointers to the caller's bools, which must outlive the form, in the same order
// that boxes_ lists the check boxes.
TFSetPis::TFSetPis(bool& comIn, bool& comPureIn, bool& comOut, bool& comLocOut, bool& ipIn, bool& ipOut)
    : TForm("FSetPis", "TFSetPis"), switches_{&comIn, &comPureIn, &comOut, &comLocOut, &ipIn, &ipOut} {
  SetCaption("Nastavení Logu");
  Tag = 5000;
  HelpContext = 102;
  BorderIcons = 0;
  SetClientSize(526, 226);
  GroupBox1 = Add<TGroupBox>("GroupBox1");
  GroupBox1->SetBounds(8, 6, 510, 168);
  AddColumnCaption(GroupBox1, "Label1", "Sériová komunikace:", 5001, kSerialLeft);
  AddColumnCaption(GroupBox1, "Label2", "Komunikace TCP/IP:", 5006, kTcpLeft);
  CheckBoxComIn = AddBox(GroupBox1, "CheckBoxComIn", "Příjmy dat", 5002, kSerialLeft, 50);
  CheckBoxComPureIn = AddBox(GroupBox1, "CheckBoxComPureIn", "Příjmy prázdné", 5003, kSerialLeft, 78);
  CheckBoxComOut = AddBox(GroupBox1, "CheckBoxComOut", "Výstupy dat z TCP/IP", 5004, kSerialLeft, 106);
  CheckBoxComLocOut = AddBox(GroupBox1, "CheckBoxComLocOut", "Výstupy lokálních dat", 5005, kSerialLeft, 134);
  CheckBoxIPIn = AddBox(GroupBox1, "CheckBoxIPIn", "Příjmy", 5007, kTcpLeft, 50);
  CheckBoxIPOut = AddBox(GroupBox1, "CheckBoxIPOut", "Výstupy", 5008, kTcpLeft, 78);
  // This order must match switches_ in the constructor's initializer; swapping either list ties a
  // box to the wrong setting.
  boxes_ = {CheckBoxComIn, CheckBoxComPureIn, CheckBoxComOut, CheckBoxComLocOut, CheckBoxIPIn, CheckBoxIPOut};
  BitBtnOK = Add<TBitBtn>("BitBtnOK", bkOK);
  BitBtnOK->Tag = 102;
  BitBtnOK->SetBounds(167, 186, 90, 30);
  BitBtnCancel = Add<TBitBtn>("BitBtnCancel", bkCancel);
  BitBtnCancel->SetCaption("Zrušit");
  BitBtnCancel->Tag = 100;
  BitBtnCancel->SetBounds(269, 186, 90, 30);
  OnCreate = [this] { FormCreate(); };
  OnClose = [this](TCloseAction& action) { FormClose(action); };
  DoCreate();
}

void TFSetPis::FormCreate() {
  for (size_t i = 0; i < boxes_.size(); ++i) boxes_[i]->SetChecked(*switches_[i]);
}

void TFSetPis::FormClose(TCloseAction&) {
  if (ModalResult() != mrOK) return;
  for (size_t i = 0; i < boxes_.size(); ++i) *switches_[i] = boxes_[i]->Checked();
}

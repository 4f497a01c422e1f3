#include "log/log_settings_dialog.h"

namespace {
TCheckBox* AddBox(TGroupBox* group, const char* name, const char* caption, int tag, int left, int top) {
  return AddControl<TCheckBox>(*group, name, caption, tag, left, top, 190, 22);
}

void AddColumnCaption(TGroupBox* group, const char* name, const char* caption, int tag, int left) {
  AddControl<TLabel>(*group, name, caption, tag, left, 24, 190, 18)->FontBold = true;
}
}  // namespace

TFSetPis::TFSetPis(bool& comIn, bool& comPureIn, bool& comOut, bool& comLocOut, bool& ipIn, bool& ipOut)
    : TForm("FSetPis", "TFSetPis"), switches_{&comIn, &comPureIn, &comOut, &comLocOut, &ipIn, &ipOut} {
  SetCaption("Nastavení Logu");
  Tag = 5000;
  HelpContext = 102;
  BorderIcons = 0;
  SetClientSize(436, 226);
  GroupBox1 = Add<TGroupBox>("GroupBox1");
  GroupBox1->SetBounds(8, 6, 420, 168);
  AddColumnCaption(GroupBox1, "Label1", "Sériová komunikace:", 5001, 14);
  AddColumnCaption(GroupBox1, "Label2", "Komunikace TCP/IP:", 5006, 230);
  CheckBoxComIn = AddBox(GroupBox1, "CheckBoxComIn", "Příjmy dat", 5002, 14, 50);
  CheckBoxComPureIn = AddBox(GroupBox1, "CheckBoxComPureIn", "Příjmy prázdné", 5003, 14, 78);
  CheckBoxComOut = AddBox(GroupBox1, "CheckBoxComOut", "Výstupy dat z TCP/IP", 5004, 14, 106);
  CheckBoxComLocOut = AddBox(GroupBox1, "CheckBoxComLocOut", "Výstupy lokálních dat", 5005, 14, 134);
  CheckBoxIPIn = AddBox(GroupBox1, "CheckBoxIPIn", "Příjmy", 5007, 230, 50);
  CheckBoxIPOut = AddBox(GroupBox1, "CheckBoxIPOut", "Výstupy", 5008, 230, 78);
  boxes_ = {CheckBoxComIn, CheckBoxComPureIn, CheckBoxComOut, CheckBoxComLocOut, CheckBoxIPIn, CheckBoxIPOut};
  BitBtnOK = Add<TBitBtn>("BitBtnOK", bkOK);
  BitBtnOK->Tag = 102;
  BitBtnOK->SetBounds(122, 186, 90, 30);
  BitBtnCancel = Add<TBitBtn>("BitBtnCancel", bkCancel);
  BitBtnCancel->SetCaption("Zrušit");
  BitBtnCancel->Tag = 100;
  BitBtnCancel->SetBounds(224, 186, 90, 30);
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

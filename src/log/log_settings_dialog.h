#pragma once
// TFSetPis, "Nastavení Logu": ticks for six of the log switches. It edits
// the caller's switches in place, and only when closed with OK.
#include <array>

#include "platform/components/dialog_controls.h"
#include "platform/components/form.h"

class TFSetPis : public TForm {
 public:
  // The switches Com_In, Com_PureIn, Com_Out, Com_LocOut, TCP/IP_In and
  // TCP/IP_Out, in this order.
  TFSetPis(bool& comIn, bool& comPureIn, bool& comOut, bool& comLocOut, bool& ipIn, bool& ipOut);

  void FormCreate();
  void FormClose(TCloseAction& action);

  TGroupBox* GroupBox1;
  TCheckBox *CheckBoxComIn, *CheckBoxComPureIn, *CheckBoxComOut, *CheckBoxComLocOut,
      *CheckBoxIPIn, *CheckBoxIPOut;
  TBitBtn* BitBtnOK;
  TBitBtn* BitBtnCancel;

 private:
  std::array<bool*, 6> switches_;
  std::array<TCheckBox*, 6> boxes_;
};

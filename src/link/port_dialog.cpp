/*
 * Builds the port selection form in code, lists COM 1 to COM 4 followed by the given device names,
 * and binds FormCreate and FormClose to the form's create and close events. The caller's index is
 * held by reference, so it must outlive the form.
 */
#include "link/port_dialog.h"

TFSetPort::TFSetPort(int& portIndex, const std::vector<std::string>& devices)
    : TForm("FSetPort", "TFSetPort"), portIndex_(portIndex) {
  SetCaption("Serial port selection");
  Tag = 3300;
  HelpContext = 103;
  BorderIcons = biSystemMenu;
  SetClientSize(420, 100);
  Label1 = AddControl<TLabel>(*this, "Label1", "Port:", 3301, 12, 18, 60, 18);
  ComboBox1 = Add<TComboBox>("ComboBox1");
  ComboBox1->SetBounds(76, 12, 332, 28);
  std::vector<std::string> items{"COM 1", "COM 2", "COM 3", "COM 4"};
  items.insert(items.end(), devices.begin(), devices.end());
  ComboBox1->SetItems(std::move(items));
  BitBtn1 = Add<TBitBtn>("BitBtn1", bkOK);
  BitBtn1->Tag = 102;
  // Enter cancels: a port change reopens the line.
  BitBtn1->Default = false;
  BitBtn1->SetBounds(114, 58, 90, 30);
  BitBtn2 = Add<TBitBtn>("BitBtn2", bkCancel);
  BitBtn2->Tag = 100;
  BitBtn2->Default = true;
  BitBtn2->SetBounds(216, 58, 90, 30);
  OnCreate = [this] { FormCreate(); };
  OnClose = [this](TCloseAction& action) { FormClose(action); };
  DoCreate();
}

void TFSetPort::FormCreate() { ComboBox1->SetItemIndex(portIndex_); }

void TFSetPort::FormClose(TCloseAction&) {
  // The index is written back only on mrOK; any other result leaves the caller's index as it was.
  if (ModalResult() == mrOK) portIndex_ = ComboBox1->ItemIndex();
}

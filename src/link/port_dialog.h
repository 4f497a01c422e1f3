#pragma once
// TFSetPort, "Serial port selection": COM 1 to COM 4 and the serial devices
// present on the machine. It edits the caller's port index (0 to 3 for
// COM 1 to COM 4, 4 and up for the devices in their order) on OK only.
#include <string>
#include <vector>

#include "platform/components/dialog_controls.h"
#include "platform/components/form.h"

class TFSetPort : public TForm {
 public:
  TFSetPort(int& portIndex, const std::vector<std::string>& devices);

  void FormCreate();
  void FormClose(TCloseAction& action);

  static constexpr int kComPorts = 4;

  TLabel* Label1;
  TComboBox* ComboBox1;
  TBitBtn* BitBtn1;
  TBitBtn* BitBtn2;

 private:
  int& portIndex_;
};

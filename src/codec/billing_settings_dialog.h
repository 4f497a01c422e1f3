#pragma once
// TFSetUct, "Nastavení účtování": switches the billing download and its
// hand-over to TCP/IP clients, and names the billing file. It edits the
// caller's settings, only on OK and only when the file can be created.
#include <functional>
#include <string>

#include "language/text_numbers.h"
#include "platform/components/dialog_controls.h"
#include "platform/components/form.h"

class TFSetUct : public TForm {
 public:
  // dataDir: the folder where a bare file name lives (the agent's data
  // folder); text: the language texts (146 and 137 for the file error).
  TFSetUct(bool& readUct, bool& sendUct, std::string& uctFile, std::string dataDir,
           std::function<std::string(TextNumber)> text);

  void CheckBoxURClick();
  void Button1Click();
  void BitBtnOKClick();
  void ShowFullPath();

  TCheckBox* CheckBoxUR;
  TLabel* Label1;
  TEdit* EditUR;
  // The file the name stands for, in full.
  TLabel* LabelPath;
  TButton* Button1;
  TCheckBox* CheckBoxIP;
  TBitBtn* BitBtnOK;
  TBitBtn* BitBtnCancel;

 private:
  bool& readUct_;
  bool& sendUct_;
  std::string& uctFile_;
  std::string dataDir_;
  std::function<std::string(TextNumber)> text_;
};

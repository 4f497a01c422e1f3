#pragma once
// TFSetM602, "Nastavení Mail602": the mail-gateway library's start
// parameters. The caller's texts change only on OK.
#include <functional>
#include <string>

#include "platform/components/dialog_controls.h"
#include "platform/components/form.h"

class TNLS;

class TFSetM602 : public TForm {
 public:
  // chooseFolder opens the folder selection on a path and changes it on OK;
  // the configuration file is chosen with the standard open dialog.
  TFSetM602(std::string& configPath, std::string& workDirectory, std::string& user,
            std::string& password, TNLS* nls, std::function<void(std::string&)> chooseFolder);

  void FormCreate();
  void FormActivate();
  void FormClose(TCloseAction& action);
  void BitBtn3Click();
  void BitBtn4Click();

  TLabel *Label1, *Label2, *Label3, *Label4;
  TEdit *MaskEdit1, *MaskEdit2, *MaskEdit3, *MaskEdit4;
  TButton *BitBtn3, *BitBtn4;
  TGroupBox* GroupBox1;
  TBitBtn* BitBtn2;
  TBitBtn* BitBtn1;

 private:

  std::string& configPath_;
  std::string& workDirectory_;
  std::string& user_;
  std::string& password_;
  TNLS* nls_;
  std::function<void(std::string&)> chooseFolder_;
};

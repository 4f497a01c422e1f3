#pragma once
// TFSetTrap, "Nastavení lokálních TRAPů": the recipient and the texts of
// the traps the agent mails when the link to the exchange fails or comes
// back. The caller's settings change only on OK.
#include <functional>
#include <string>
#include <vector>

#include "language/text_numbers.h"
#include "platform/components/dialog_controls.h"
#include "platform/components/form.h"

class TNLS;

class TFSetTrap : public TForm {
 public:
  TFSetTrap(std::string& address, char& addressType, std::string& subject, std::string& messageComOn,
            std::string& messageComOff, TNLS* nls);

  void FormCreate();
  void FormClose(TCloseAction& action);
  // The address type of each item of ComboBox1, in item order.
  const std::vector<char>& ItemTypes() const { return itemTypes_; }

  TGroupBox* GroupBox1;
  TLabel *Label1, *Label2, *Label3, *Label4, *Label5;
  TEdit *MaskEdit1, *MaskEdit2, *MaskEdit3, *MaskEdit4;
  TComboBox* ComboBox1;
  TBitBtn* BitBtn2;
  TBitBtn* BitBtn1;

 private:
  void FillAddressTypes(TNLS* nls);

  std::string& address_;
  char& addressType_;
  std::string& subject_;
  std::string& messageComOn_;
  std::string& messageComOff_;
  std::vector<char> itemTypes_;
};

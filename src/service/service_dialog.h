#pragma once
// TFSetServ, "Služby": runs the agent as the systemd service (installs,
// removes or stops the unit) or, where systemd does not run the machine,
// starts it with the desktop session. Only the page that fits shows its tab.
// While systemctl is asked the dialog says it is working, its controls wait
// and it does not close; the answer is acted on when it comes.
#include "platform/components/dialog_controls.h"
#include "platform/components/form.h"
#include "platform/components/page_control.h"
#include "service/services.h"

class TNLS;

class TFSetServ : public TForm {
 public:
  // nls: translates the dialog each time it is activated (may be null).
  TFSetServ(TServices& services, TNLS* nls);

  void FormCreate();
  void FormActivate();
  void FormClose(TCloseAction& action);
  void BitBtn1Click();
  void ButtonStopClick();
  // systemctl is being asked.
  bool Working() const { return services_.Working(); }

  // systemd runs the machine.
  bool FIsNT = false;
  // The unit was installed when the dialog was made.
  bool FInstalled = false;

  TPageControl* PageControl1;
  TTabSheet* Win95;
  TCheckBox* Check95;
  TTabSheet* WinNT;
  TCheckBox* CheckNT;
  TRadioGroup* RadioStart;
  TButton* ButtonStop;
  TBitBtn* BitBtn1;
  TBitBtn* BitBtn2;
  // Shown while systemctl is asked.
  TLabel* LabelWorking;

 private:
  void QueryDone(bool installed, const TServiceQuery& query);
  void ShowWorking(bool working);
  // The button closing the dialog once systemctl has answered.
  void CloseWhenDone();

  TServices& services_;
  TNLS* nls_;
  // Whether Stop applies once nothing is being asked.
  bool stopEnabled_ = false;
};

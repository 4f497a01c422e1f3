#pragma once
// TAboutBox, "O aplikaci": the agent's version and build stamp. Created once
// after the main form and kept until exit; its Version label is the
// agent's version text wherever the program needs it.
#include <string>

#include "platform/components/dialog_controls.h"
#include "platform/components/form.h"

class TNLS;

class TAboutBox : public TForm {
 public:
  // nls translates the box each time it is shown; may be null.
  explicit TAboutBox(TNLS* nls);
  ~TAboutBox() override;

  void FormActivate();
  void Label2DblClick();

  // The picture at the top left, and the program's icon in the panel.
  TImage* Image1;
  TPanel* Panel1;
  TLabel* ProductName;
  TLabel* Label1;
  TLabel* Version;
  TImage* ProgramIcon;
  TLabel* Label4;
  TLabel* LabelInfo;
  TBitBtn* OKButton;

 private:
  TNLS* nls_;
};

// The one about box; set while it exists.
extern TAboutBox* AboutBox;

// The build's date and time as the compiler stamps them: "Mar 25 2002,09:34:04".
std::string BuildStampText();

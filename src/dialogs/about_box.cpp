/*
 * Builds the About dialog in code: a picture, a panel of labels showing product and version, and
 * an OK button. The instance registers itself in the global AboutBox so the main form can show it
 * again. It translates itself through the language object on each activation, and a double-click
 * on Label4 shows the build stamp.
 */
#include "dialogs/about_box.h"

#include "dialogs/version_text.h"
#include "language/nls.h"

// Set by the constructor and cleared by the destructor only while it still points at that
// instance.
TAboutBox* AboutBox = nullptr;

// Joins the compiler's __DATE__ and __TIME__ for this file with a comma.
std::string BuildStampText() { return __DATE__ "," __TIME__; }

namespace {
// Every label made here has the same fixed 120×18 size.
TLabel* AddLabel(TComponent* parent, const char* name, const char* caption, int tag, int left, int top) {
  return AddControl<TLabel>(*parent, name, caption, tag, left, top, 120, 18);
}
}  // namespace

TAboutBox::TAboutBox(TNLS* nls) : TForm("AboutBox", "TAboutBox"), nls_(nls) {
  SetCaption("O aplikaci");
  Tag = 1000;
  HelpContext = 109;
  BorderIcons = 0;
  SetClientSize(318, 212);
  Image1 = Add<TImage>("Image1");
  Image1->Picture = "about.png";
  Image1->SetBounds(10, 10, 77, 49);
  Panel1 = Add<TPanel>("Panel1");
  Panel1->BevelOuter = bvLowered;
  Panel1->SetBounds(10, 66, 298, 96);
  ProductName = AddLabel(Panel1, "ProductName", "Vesta Agent", 1001, 10, 10);
  ProductName->FontBold = true;
  ProductName->FontColor = clNavy;
  Label1 = AddLabel(Panel1, "Label1", "Verze:", 1002, 10, 34);
  // The placeholder caption is replaced by the version text a few lines below.
  Version = AddLabel(Panel1, "Version", "XXX", 0, 80, 34);
  Version->FontBold = true;
  Version->FontColor = clMaroon;
  Version->SetCaption(AgentVersionText());
  ProgramIcon = Panel1->Add<TImage>("ProgramIcon");
  ProgramIcon->Picture = "vesta-agent.png";
  ProgramIcon->Stretch = true;
  ProgramIcon->SetBounds(246, 8, 41, 41);
  Label4 = AddLabel(Panel1, "Label4", "Vesta Agent pro Linux", 1003, 10, 58);
  Label4->OnDblClick = [this] { Label2DblClick(); };
  // Fixed width, not auto-sized; empty until the double-click fills it.
  LabelInfo = AddLabel(Panel1, "LabelInfo", "", 0, 10, 76);
  LabelInfo->AutoSize = false;
  LabelInfo->SetBounds(10, 76, 185, 18);
  // The box only informs: it is closed with OK (Escape closes it too).
  OKButton = Add<TBitBtn>("OKButton", bkOK);
  OKButton->Tag = 102;
  OKButton->SetBounds(114, 172, 90, 30);
  OnActivate = [this] { FormActivate(); };
  AboutBox = this;
}

TAboutBox::~TAboutBox() {
  if (AboutBox == this) AboutBox = nullptr;
}

void TAboutBox::FormActivate() {
  // Without a language object the built-in Czech captions stay.
  if (nls_) nls_->TranslateForm(*this, true);
}

void TAboutBox::Label2DblClick() { LabelInfo->SetCaption(BuildStampText()); }

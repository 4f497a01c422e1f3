/*
 * Builds the trap settings form in code, holding references to the caller's five settings:
 * FormCreate copies them into the edits and combo box, and FormClose copies the edits back only
 * when the form closed with OK. The combo box items and itemTypes_ are filled side by side, so an
 * item's index picks its address type in both directions.
 */
#include "mail/trap_settings_dialog.h"

#include "language/nls.h"
#include "mail/mail602.h"

namespace {
// Colours in the 0x00BBGGRR form: pure red and a darker green.
constexpr int kRed = 0x0000FF, kGreen = 0x008000;

// Every edit gets the same height and the common text limit; SetText later cuts longer texts to
// it.
TEdit* AddEdit(TComponent& parent, const char* name, int left, int top, int width) {
  auto* edit = parent.Add<TEdit>(name);
  edit->MaxLength = static_cast<int>(TMail602::kTextCapacity);
  edit->SetBounds(left, top, width, 28);
  return edit;
}
}  // namespace

TFSetTrap::TFSetTrap(std::string& address, char& addressType, std::string& subject,
                     std::string& messageComOn, std::string& messageComOff, TNLS* nls)
    : TForm("FSetTrap", "TFSetTrap"),
      address_(address),
      addressType_(addressType),
      subject_(subject),
      messageComOn_(messageComOn),
      messageComOff_(messageComOff) {
  SetCaption("Nastavení lokálních TRAPů");
  Tag = 3200;
  HelpContext = 104;
  BorderIcons = 0;
  SetClientSize(460, 330);
  GroupBox1 = AddControl<TGroupBox>(*this, "GroupBox1", "Adresát", 3201, 12, 8, 436, 138);
  Label1 = AddControl<TLabel>(*GroupBox1, "Label1", "Jméno:", 4004, 12, 30, 110, 18);
  MaskEdit3 = AddEdit(*GroupBox1, "MaskEdit3", 130, 26, 294);
  Label2 = AddControl<TLabel>(*GroupBox1, "Label2", "Typ adresy:", 3202, 12, 66, 110, 18);
  ComboBox1 = GroupBox1->Add<TComboBox>("ComboBox1");
  ComboBox1->SetBounds(130, 62, 294, 28);
  Label3 = AddControl<TLabel>(*GroupBox1, "Label3", "Subject:", 3205, 12, 102, 110, 18);
  MaskEdit4 = AddEdit(*GroupBox1, "MaskEdit4", 130, 98, 294);
  Label4 = AddControl<TLabel>(*this, "Label4", "Chyba komunikace s ústřednou", 3203, 12, 156, 436, 18);
  Label4->FontColor = kRed;
  MaskEdit2 = AddEdit(*this, "MaskEdit2", 12, 176, 436);
  // The failure text may be longer than the others: OK must not cut it.
  MaskEdit2->MaxLength = static_cast<int>(TMail602::kFailureTextCapacity);
  Label5 = AddControl<TLabel>(*this, "Label5", "Obnova komunikace s ústřednou", 3204, 12, 214, 436, 18);
  Label5->FontColor = kGreen;
  MaskEdit1 = AddEdit(*this, "MaskEdit1", 12, 234, 436);
  BitBtn2 = Add<TBitBtn>("BitBtn2", bkOK);
  BitBtn2->Tag = 102;
  BitBtn2->SetBounds(132, 286, 90, 30);
  BitBtn1 = Add<TBitBtn>("BitBtn1", bkCancel);
  BitBtn1->SetCaption("Zrušit");
  BitBtn1->Tag = 100;
  BitBtn1->SetBounds(238, 286, 90, 30);
  FillAddressTypes(nls);
  if (nls) nls->TranslateForm(*this, true);
  OnCreate = [this] { FormCreate(); };
  OnClose = [this](TCloseAction& action) { FormClose(action); };
  DoCreate();
}

void TFSetTrap::FillAddressTypes(TNLS* nls) {
  // The first item, type 0, stands for no address type; without nls the other five items have
  // empty texts but keep their places, so indexes still match itemTypes_.
  std::vector<std::string> items{"--------"};
  itemTypes_ = {0};
  // In this order: the language file opens at 100 and closes at 199.
  const std::pair<SectionTextNumber, char> typed[] = {{rtAddressInternet, 'I'}, {rtAddressSms, 'Q'},
                                                      {rtAddressVoice, 'V'},    {rtAddressLocal, 'L'},
                                                      {rtAddressOther, 'Z'}};
  for (const auto& [number, type] : typed) {
    items.push_back(nls ? nls->ReadText(number) : std::string());
    itemTypes_.push_back(type);
  }
  ComboBox1->SetItems(std::move(items));
}

void TFSetTrap::FormCreate() {
  // The edits keep at most MaxLength characters, so a longer stored text shows cut and OK writes
  // the cut form back.
  MaskEdit3->SetText(address_);
  MaskEdit4->SetText(subject_);
  MaskEdit1->SetText(messageComOn_);
  MaskEdit2->SetText(messageComOff_);
  // A stored type not among itemTypes_ leaves -1, so nothing is chosen; a type of 0 chooses the
  // dashes.
  int selected = -1;
  for (size_t i = 0; i < itemTypes_.size(); ++i)
    if (itemTypes_[i] == addressType_) selected = static_cast<int>(i);
  ComboBox1->SetItemIndex(selected);
}

void TFSetTrap::FormClose(TCloseAction&) {
  // Cancel, or closing any other way, leaves every caller setting untouched.
  if (ModalResult() != mrOK) return;
  messageComOn_ = MaskEdit1->Text();
  messageComOff_ = MaskEdit2->Text();
  address_ = MaskEdit3->Text();
  subject_ = MaskEdit4->Text();
  // A type the list does not offer (written into the file by hand) stays.
  const int selected = ComboBox1->ItemIndex();
  // Choosing the dashes stores type 0.
  if (selected >= 0) addressType_ = itemTypes_[static_cast<size_t>(selected)];
}

#pragma once
// The controls of the settings dialogs: check boxes, edits, combo boxes,
// memos, group boxes, panels and pictures. Each keeps its state in the
// model and tells its observer when that state changes.
#include <functional>
#include <string>
#include <vector>

#include "platform/components/component.h"

class TCheckBox : public TControl {
 public:
  TCheckBox(TComponent* parent, std::string name)
      : TControl(parent, "TCheckBox", std::move(name)) {}
  bool Checked() const { return checked_; }
  // A change of state raises OnClick, also when made by the program.
  void SetChecked(bool checked);
  // The user's click: toggles the state.
  void Click() {
    if (Enabled()) SetChecked(!checked_);
  }
  std::function<void()> OnClick;

 private:
  bool checked_ = false;
};

class TEdit : public TControl {
 public:
  TEdit(TComponent* parent, std::string name) : TControl(parent, "TEdit", std::move(name)) {}
  const std::string& Text() const { return text_; }
  // A text longer than MaxLength characters keeps only its first ones.
  void SetText(const std::string& text);
  // Characters the edit holds at most; 0 for no limit.
  int MaxLength = 0;
  // Shown instead of each character (a password); 0 shows the text.
  char PasswordChar = 0;
  // The text changed, by the user or the program.
  std::function<void()> OnChange;

 private:
  std::string text_;
};

// A drop-down list: the user picks one of its items.
class TComboBox : public TControl {
 public:
  TComboBox(TComponent* parent, std::string name)
      : TControl(parent, "TComboBox", std::move(name)) {}
  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(std::vector<std::string> items);
  // -1 when nothing is chosen.
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  std::function<void()> OnChange;

 private:
  std::vector<std::string> items_;
  int itemIndex_ = -1;
};

// Lines of text; read-only ones are for showing.
class TMemo : public TControl {
 public:
  TMemo(TComponent* parent, std::string name) : TControl(parent, "TMemo", std::move(name)) {}
  bool ReadOnly = false;
  const std::vector<std::string>& Lines() const { return lines_; }
  // Splits the text at its line breaks (CR LF, LF or CR) into lines.
  void SetText(const std::string& text);

 private:
  std::vector<std::string> lines_;
};

// A captioned frame around controls; their bounds are inside it.
class TGroupBox : public TControl {
 public:
  TGroupBox(TComponent* parent, std::string name)
      : TControl(parent, "TGroupBox", std::move(name)) {}
};

enum TBevelCut { bvNone, bvLowered, bvRaised };

// A plain container, optionally framed by a bevel.
class TPanel : public TControl {
 public:
  TPanel(TComponent* parent, std::string name) : TControl(parent, "TPanel", std::move(name)) {}
  TBevelCut BevelOuter = bvRaised;
};

// A picture from the program's resources ("about.png").
class TImage : public TControl {
 public:
  TImage(TComponent* parent, std::string name) : TControl(parent, "TImage", std::move(name)) {}
  std::string Picture;
  bool Stretch = false;
};

// A captioned frame of radio buttons, one per item; at most one is chosen.
class TRadioGroup : public TControl {
 public:
  TRadioGroup(TComponent* parent, std::string name)
      : TControl(parent, "TRadioGroup", std::move(name)) {}
  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(std::vector<std::string> items);
  // -1 when no button is chosen.
  int ItemIndex() const { return itemIndex_; }
  // A change of choice raises OnClick, also when made by the program.
  void SetItemIndex(int index);
  std::function<void()> OnClick;

 private:
  std::vector<std::string> items_;
  int itemIndex_ = -1;
};

#pragma once
// The retained component model: a tree of components with the class names,
// Tags and captions the system uses. A renderer may watch any component
// through its observer; the model itself knows nothing about widgets.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TComponent;

enum class TChange { Caption, Visible, Checked, Enabled, Items, ItemAdded, ItemDeleted,
                     ItemsCleared, ItemIndex, Text, Bounds, ModalResult, Lines, TabVisible,
                     ActivePage };

class IComponentObserver {
 public:
  virtual ~IComponentObserver() = default;
  virtual void ComponentChanged(TComponent& component, TChange change, int index) = 0;
  // The component is going; an observer that outlives it must let it be.
  virtual void ComponentDestroyed(TComponent&) {}
};

class TComponent {
 public:
  TComponent(TComponent* parent, std::string className, std::string name);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& ClassName() const { return className_; }
  const std::string& Name() const { return name_; }
  TComponent* Parent() const { return parent_; }
  const std::vector<std::unique_ptr<TComponent>>& Children() const { return children_; }
  int ChildCount() const { return static_cast<int>(children_.size()); }
  TComponent* Child(int i) const { return children_[static_cast<size_t>(i)].get(); }
  TComponent* FindChild(const std::string& name) const;

  int Tag = 0;
  // The help topic F1 opens; 0 for none.
  int HelpContext = 0;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  IComponentObserver* Observer = nullptr;

  // Creates a child of type T owned by this component.
  template <typename T, typename... Args>
  T* Add(Args&&... args) {
    auto child = std::make_unique<T>(this, std::forward<Args>(args)...);
    T* raw = child.get();
    children_.push_back(std::move(child));
    return raw;
  }

 protected:
  void Changed(TChange change, int index = -1);

 private:
  std::string className_;
  std::string name_;
  TComponent* parent_;
  std::vector<std::unique_ptr<TComponent>> children_;
  std::string caption_;
  bool visible_ = true;
  bool enabled_ = true;
};

// How a control sits in its parent: placed by its bounds, or filling the
// parent's client area, or along its bottom edge.
enum TAlign { alNone, alClient, alBottom };

// A visual control placed in its parent's client area.
class TControl : public TComponent {
 public:
  using TComponent::TComponent;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  TAlign Align = alNone;
  void SetBounds(int left, int top, int width, int height);
};

// A control as a form resource lists it: its caption, Tag and bounds.
template <typename T>
T* AddControl(TComponent& parent, std::string name, const std::string& caption, int tag, int left,
              int top, int width, int height) {
  T* control = parent.Add<T>(std::move(name));
  control->SetCaption(caption);
  control->Tag = tag;
  control->SetBounds(left, top, width, height);
  return control;
}

class TForm;
// The form a component belongs to; nullptr when it is in none.
TForm* OwnerForm(TComponent& component);

class TButton : public TControl {
 public:
  TButton(TComponent* parent, std::string name, std::string className = "TButton")
      : TControl(parent, std::move(className), std::move(name)) {}
  std::function<void()> OnClick;
  // Non-zero: a click closes the modal form with this result, after OnClick.
  int ModalResult = 0;
  // Enter clicks the default button, Escape the cancel button.
  bool Default = false;
  bool Cancel = false;
  void Click();
};

// A button with a standard kind: OK and Cancel carry their modal result,
// their role and their glyph.
enum TBitBtnKind { bkCustom, bkOK, bkCancel };

class TBitBtn : public TButton {
 public:
  TBitBtn(TComponent* parent, std::string name, TBitBtnKind kind);
  TBitBtnKind Kind() const { return kind_; }

 private:
  TBitBtnKind kind_;
};

// Colours as the class library writes them: 0x00BBGGRR; clDefault keeps the
// system's colour.
constexpr int clDefault = -1;
constexpr int clNavy = 0x800000;
constexpr int clMaroon = 0x000080;

class TLabel : public TControl {
 public:
  TLabel(TComponent* parent, std::string name) : TControl(parent, "TLabel", std::move(name)) {}
  // An auto-sized label grows with its text from its top left corner.
  bool AutoSize = true;
  bool FontBold = false;
  int FontColor = clDefault;
  std::function<void()> OnDblClick;
  void DblClick() {
    if (OnDblClick) OnDblClick();
  }
};

#pragma once
// A page control: a stack of tab sheets of which one shows at a time. A
// sheet whose tab is hidden cannot be chosen.
#include <functional>
#include <string>

#include "platform/components/component.h"

class TPageControl;

class TTabSheet : public TControl {
 public:
  TTabSheet(TComponent* parent, std::string name) : TControl(parent, "TTabSheet", std::move(name)) {}
  TPageControl& PageControl() const;
  int PageIndex() const;
  bool TabVisible() const { return tabVisible_; }
  // Hiding the tab of the active sheet makes the first sheet with a
  // visible tab active instead.
  void SetTabVisible(bool visible);

 private:
  bool tabVisible_ = true;
};

class TPageControl : public TControl {
 public:
  TPageControl(TComponent* parent, std::string name)
      : TControl(parent, "TPageControl", std::move(name)) {}
  // A new sheet at the end; the first one becomes active.
  TTabSheet* AddPage(std::string name, const std::string& caption);
  int PageCount() const { return ChildCount(); }
  TTabSheet* Page(int index) const;
  TTabSheet* ActivePage() const { return activePage_; }
  // nullptr leaves no sheet active; a sheet whose tab is hidden is not taken.
  void SetActivePage(TTabSheet* page);
  std::function<void()> OnChange;

 private:
  friend class TTabSheet;
  void TabVisibilityChanged(TTabSheet& page);
  TTabSheet* activePage_ = nullptr;
};

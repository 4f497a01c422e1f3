/*
 * Tab sheets are children of their page control, which tracks the active sheet. Changing a sheet's
 * tab visibility calls back into the control so that it can pick another active sheet.
 */
#include "platform/components/page_control.h"

// The cast requires the sheet's parent to be a TPageControl.
TPageControl& TTabSheet::PageControl() const { return static_cast<TPageControl&>(*Parent()); }

int TTabSheet::PageIndex() const {
  const TPageControl& pages = PageControl();
  for (int i = 0; i < pages.PageCount(); ++i)
    if (pages.Page(i) == this) return i;
  // -1 means the sheet is not among the control's children.
  return -1;
}

void TTabSheet::SetTabVisible(bool visible) {
  if (visible == tabVisible_) return;
  tabVisible_ = visible;
  Changed(TChange::TabVisible);
  PageControl().TabVisibilityChanged(*this);
}

TTabSheet* TPageControl::AddPage(std::string name, const std::string& caption) {
  TTabSheet* page = Add<TTabSheet>(std::move(name));
  page->SetCaption(caption);
  if (!activePage_) SetActivePage(page);
  return page;
}

TTabSheet* TPageControl::Page(int index) const {
  if (index < 0 || index >= PageCount()) return nullptr;
  return static_cast<TTabSheet*>(Child(index));
}

void TPageControl::SetActivePage(TTabSheet* page) {
  // Requests for a hidden sheet are ignored; nullptr is accepted.
  if (page && !page->TabVisible()) return;
  if (page == activePage_) return;
  activePage_ = page;
  Changed(TChange::ActivePage, page ? page->PageIndex() : -1);
  if (OnChange) OnChange();
}

void TPageControl::TabVisibilityChanged(TTabSheet& page) {
  if (page.TabVisible()) {
    // A tab that is shown again becomes active only when no sheet is active.
    if (!activePage_) SetActivePage(&page);
    return;
  }
  if (&page != activePage_) return;
  TTabSheet* next = nullptr;
  for (int i = 0; i < PageCount() && !next; ++i)
    if (Page(i)->TabVisible()) next = Page(i);
  // When no tab is visible, next stays nullptr and no sheet is active.
  SetActivePage(next);
}

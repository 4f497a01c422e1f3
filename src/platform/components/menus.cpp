/*
 * Builds menu items with caption and tag, and raises a Checked change only when the mark flips.
 */
#include "platform/components/menus.h"

TMenuItem::TMenuItem(TComponent* parent, std::string name, std::string caption, int tag)
    : TComponent(parent, "TMenuItem", std::move(name)) {
  SetCaption(caption);
  Tag = tag;
}

void TMenuItem::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  Changed(TChange::Checked);
}

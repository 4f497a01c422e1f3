/*
 * Components form an ownership tree; each setter stores a value only when it differs and then
 * reports the change through Changed to the component's Observer, if any.
 */
#include "platform/components/component.h"

#include "platform/core/backend.h"
#include "platform/components/form.h"

TComponent::TComponent(TComponent* parent, std::string className, std::string name)
    : className_(std::move(className)), name_(std::move(name)), parent_(parent) {}

TComponent::~TComponent() {
  if (Observer) Observer->ComponentDestroyed(*this);
}

// Depth-first: a child is checked, then its descendants, then later siblings; the first match
// wins.
TComponent* TComponent::FindChild(const std::string& name) const {
  for (const auto& c : children_) {
    if (c->Name() == name) return c.get();
    if (TComponent* deeper = c->FindChild(name)) return deeper;
  }
  return nullptr;
}

void TComponent::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  Changed(TChange::Caption);
}

void TComponent::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  Changed(TChange::Visible);
}

void TComponent::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Changed(TChange::Enabled);
}

void TComponent::Changed(TChange change, int index) {
  if (Observer) Observer->ComponentChanged(*this, change, index);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  Left = left;
  Top = top;
  Width = width;
  Height = height;
  Changed(TChange::Bounds);
}

TForm* OwnerForm(TComponent& component) {
  // The search starts at the component itself, so a form is its own owner.
  for (TComponent* c = &component; c; c = c->Parent())
    if (auto* form = dynamic_cast<TForm*>(c)) return form;
  return nullptr;
}

void TButton::Click() {
  if (!Enabled()) return;
  if (OnClick) OnClick();
  // OnClick runs even for a button with no modal result; only a non-zero result reaches the owning
  // form.
  if (ModalResult == 0) return;
  if (TForm* form = OwnerForm(*this)) form->SetModalResult(ModalResult);
}

TBitBtn::TBitBtn(TComponent* parent, std::string name, TBitBtnKind kind)
    : TButton(parent, std::move(name), "TBitBtn"), kind_(kind) {
  // OK is the default button for Enter, Cancel the cancel one for Escape; bkCustom keeps the plain
  // button defaults.
  if (kind == bkOK) {
    SetCaption("OK");
    ModalResult = mrOK;
    Default = true;
  } else if (kind == bkCancel) {
    SetCaption("Cancel");
    ModalResult = mrCancel;
    Cancel = true;
  }
}

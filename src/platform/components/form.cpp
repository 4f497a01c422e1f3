/*
 * Runs a form's life: showing and hiding tell the backend, closing asks OnClose what to do, and a
 * modal show runs the backend's loop until CloseModal lets a set result end it. Layout places
 * bottom-aligned children first and gives client-aligned ones the remaining area. Messages go to
 * OnMessage, either at once or later through the backend's queue.
 */
#include "platform/components/form.h"

#include "platform/core/application.h"

void TForm::Show() {
  SetVisible(true);
  if (Application) Application->Backend().FormVisibilityChanged(*this);
}

void TForm::Hide() {
  SetVisible(false);
  if (Application) Application->Backend().FormVisibilityChanged(*this);
}

void TForm::Close() {
  // closing_ stops an OnClose that calls Close again from re-entering.
  if (closing_) return;
  closing_ = true;
  // The handler may change this default: main forms start at caFree, others at caHide.
  TCloseAction action = IsMainForm ? caFree : caHide;
  if (OnClose) OnClose(action);
  closing_ = false;
  if (action == caNone) return;
  // A main form ends the program for any action but caNone; on other forms caMinimize does
  // nothing.
  if (IsMainForm && Application) {
    Hide();
    Application->Terminate(0);
  } else if (action == caHide || action == caFree) {
    Hide();
  }
}

void TForm::Resize(int clientWidth, int clientHeight) {
  ClientWidth = clientWidth;
  ClientHeight = clientHeight;
  AlignControls();
  if (OnResize) OnResize();
}

void TForm::SetClientSize(int width, int height) {
  ClientWidth = width;
  ClientHeight = height;
  // The frame is added around the client area: 400x300 gives an outer size of 408x327.
  Width = width + kFrameWidth;
  Height = height + kFrameHeight;
}

void TForm::AlignControls() {
  // Bottom-aligned controls take their rows first; a client-aligned one
  // fills what is left.
  int bottom = ClientHeight;
  // Bottom controls stack upward in child order: with ClientHeight 300 and heights 20 then 30,
  // they sit at y 280 and 250, and client controls get height 250.
  for (const auto& child : Children()) {
    auto* control = dynamic_cast<TControl*>(child.get());
    if (!control || control->Align != alBottom) continue;
    bottom -= control->Height;
    control->SetBounds(0, bottom, ClientWidth, control->Height);
  }
  for (const auto& child : Children()) {
    auto* control = dynamic_cast<TControl*>(child.get());
    if (control && control->Align == alClient) control->SetBounds(0, 0, ClientWidth, bottom);
  }
}

int TForm::ShowModal() {
  // Clearing the result first keeps a stale result from ending the new loop at once.
  modalResult_ = mrNone;
  modal_ = true;
  AlignControls();
  SetVisible(true);
  Application->Backend().RunModal(*this);
  modal_ = false;
  SetVisible(false);
  // The screen's active form changed back: menu marks are refreshed.
  if (Application->OnActiveFormChange) Application->OnActiveFormChange();
  return modalResult_;
}

void TForm::SetModalResult(int result) {
  modalResult_ = result;
  Changed(TChange::ModalResult);
}

bool TForm::CloseModal() {
  // Without a result the loop keeps running; an OnClose answering caNone also clears the result so
  // the loop does not ask again.
  if (modalResult_ == mrNone) return false;
  TCloseAction action = caHide;
  if (OnClose) OnClose(action);
  if (action != caNone) return true;
  modalResult_ = mrNone;
  return false;
}

void TForm::HelpKey() {
  if (HelpContext != 0 && Application) Application->HelpContext(HelpContext);
}

void TForm::Moved(int left, int top) {
  Left = left;
  Top = top;
}

void TForm::PostMessage(unsigned msg, intptr_t wParam, intptr_t lParam) {
  // The queued call captures this, so the form must still exist when the backend runs it.
  Application->Backend().Post([this, msg, wParam, lParam] { SendMessage(msg, wParam, lParam); });
}

intptr_t TForm::SendMessage(unsigned msg, intptr_t wParam, intptr_t lParam) {
  // Result starts at 0, which is returned when no handler is set.
  TMessage message{msg, wParam, lParam, 0};
  if (OnMessage) OnMessage(message);
  return message.Result;
}

#pragma once
// A form: a top-level window holding controls and menus.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/backend.h"
#include "platform/components/component.h"
#include "platform/components/menus.h"

enum TCloseAction { caNone, caHide, caFree, caMinimize };

constexpr unsigned WM_APP = 0x8000;

// A window message, as the libraries and the tray icon send them.
struct TMessage {
  unsigned Msg = 0;
  intptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};

// The buttons of a form's title bar.
enum TBorderIcon { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };

class TForm : public TControl {
 public:
  explicit TForm(std::string name, std::string className = "TForm")
      : TControl(nullptr, std::move(className), std::move(name)) {
    SetVisible(false);
  }

  // Left, Top, Width and Height are the window's outer frame; the client
  // area is what the controls fill.
  int ClientWidth = 0, ClientHeight = 0;
  // Sets the client area and the outer size a standard frame gives it.
  void SetClientSize(int width, int height);
  static constexpr int kFrameWidth = 8, kFrameHeight = 27;
  int BorderIcons = biSystemMenu | biMinimize | biMaximize;
  TMenu* Menu = nullptr;

  // Shows the form modally: raises OnActivate, runs the loop until a
  // modal result closes it, and returns that result.
  int ShowModal();
  bool Modal() const { return modal_; }
  int ModalResult() const { return modalResult_; }
  // A non-zero result asks the modal loop to close the form.
  void SetModalResult(int result);
  // Called by the modal loop once a result is set: raises OnClose and
  // returns true when the form closes (an OnClose answering caNone keeps
  // it open and clears the result).
  bool CloseModal();
  // F1 in the form: its help topic, when it has one.
  void HelpKey();
  // Called by a window system when the user moves the window.
  void Moved(int left, int top);
  // Lays out the controls aligned to their parent's edges.
  void AlignControls();

  void Show();
  void Hide();
  // Asks OnClose what to do; a main form closed with caFree ends the program.
  void Close();
  // Called by the renderer when the user resizes the window.
  void Resize(int clientWidth, int clientHeight);

  // Thread-safe: the message reaches OnMessage on the main thread.
  void PostMessage(unsigned msg, intptr_t wParam, intptr_t lParam);
  // On the main thread only: OnMessage at once; returns its Result.
  intptr_t SendMessage(unsigned msg, intptr_t wParam, intptr_t lParam);
  // The form's message map.
  std::function<void(TMessage&)> OnMessage;

  bool IsMainForm = false;
  // Raised by DoCreate, which a form's constructor calls once its controls
  // are built (the class library raises it after construction).
  std::function<void()> OnCreate;
  void DoCreate() {
    if (OnCreate) OnCreate();
  }
  std::function<void(TCloseAction& action)> OnClose;
  std::function<void()> OnResize;
  std::function<void()> OnActivate;

 private:
  bool closing_ = false;
  bool modal_ = false;
  int modalResult_ = 0;
};

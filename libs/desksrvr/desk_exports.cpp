// The library's C entry points. Every call keeps its data in the model;
// the panel shows it when the agent runs with a display.
#include <QApplication>
#include <algorithm>
#include <QPointer>
#include <QThread>

#include "panel_clock.h"
#include "panel_model.h"
#include "panel_texts.h"
#include "panel_window.h"

namespace {

// All of the library's state lives in this one function-local static, created on the first
// entry-point call.
struct Session {
  desk::PanelModel Model;
  desk::PanelTexts Texts;
  // The window structure and its Post callback come from the caller of DESK_Init and are not owned
  // here.
  const TDeskWindow* Window = nullptr;
  // The window message id passed to Post with each command.
  unsigned Message = DESK_COMMAND_MESSAGE;
  // Not owned by the static: deleted in DESK_DeInit, on the main thread.
  QPointer<desk::PanelWindow> Panel;
  // QPointer becomes null when its widget is deleted, so later checks and deletes see no freed
  // window.
  QPointer<desk::UsersWindow> Users;
};

Session& State() {
  static Session session;
  return session;
}

// Widgets only with a QApplication on a real display, and only on its thread.
bool CanShowWindows() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app || QThread::currentThread() != app->thread()) return false;
  const QString platform = QGuiApplication::platformName();
  // The offscreen and minimal platforms have no display, so no windows are made there.
  return platform != "offscreen" && platform != "minimal";
}

void PostCommand(const TStates& command) {
  Session& s = State();
  // Without a window or Post callback the command is dropped and not stored.
  if (!s.Window || !s.Window->Post) return;
  // The command is kept in the model under a parameter; the receiver passes that parameter back to
  // DESK_GetCommand to fetch it.
  s.Window->Post(s.Window->Window, s.Message, 0, s.Model.AddCommand(command));
}

void Refresh() {
  if (State().Panel) State().Panel->Refresh();
}

void CloseWindows() {
  Session& s = State();
  // On a null QPointer, data() gives nullptr and the delete does nothing.
  delete s.Users.data();
  delete s.Panel.data();
}

}  // namespace

extern "C" {

DESKSRVR_EXPORT void DESK_Init(void* window, unsigned int message) {
  Session& s = State();
  // A second DESK_Init closes the earlier windows and clears the model first.
  CloseWindows();
  s.Model.Clear();
  s.Window = static_cast<const TDeskWindow*>(window);
  s.Message = message;
  // With no usable display the data calls still fill the model.
  if (!CanShowWindows()) return;
  s.Panel = new desk::PanelWindow(s.Model, s.Texts, PostCommand);
  s.Panel->show();
}

DESKSRVR_EXPORT void DESK_DeInit(void) {
  Session& s = State();
  CloseWindows();
  s.Window = nullptr;
  s.Model.Clear();
  s.Texts.Set(nullptr);
}

DESKSRVR_EXPORT void DESK_PutLines(int count, const char* numbers) {
  // Negative counts and null pointers are ignored without a report.
  if (count < 0 || !numbers) return;
  State().Model.SetLines(count, numbers);
  Refresh();
}

DESKSRVR_EXPORT void DESK_PutInfo(const TInfo* info) {
  if (!info) return;
  State().Model.SetInfo(*info);
  Refresh();
}

DESKSRVR_EXPORT void DESK_PutPorts(const TPortStruct* ports) {
  if (!ports) return;
  State().Model.SetPortStruct(*ports);
  Refresh();
}

DESKSRVR_EXPORT void DESK_PutStates(int count, const TStavLinek* states) {
  if (count < 0 || !states) return;
  // States are stamped with the panel's steady clock, so their times compare with later NowMs
  // readings.
  State().Model.SetStates(count, states, desk::NowMs());
  Refresh();
}

DESKSRVR_EXPORT void DESK_PutCLIP(int port, const char* clip) {
  if (!clip) return;
  State().Model.SetClip(port, clip);
  Refresh();
}

DESKSRVR_EXPORT void DESK_PutFront(int portBase, const TFront* front) {
  if (!front) return;
  State().Model.SetFront(portBase, *front);
  Refresh();
}

DESKSRVR_EXPORT void DESK_GetCommand(int parameter, TStates* command) {
  // An unknown or already taken parameter yields a command with code 255.
  if (command) *command = State().Model.TakeCommand(parameter);
}

DESKSRVR_EXPORT void DESK_PutAccLine(const char* text) {
  if (!text) return;
  State().Model.AddAccLine(text);
  Refresh();
}

DESKSRVR_EXPORT void DESK_PutShorts(const unsigned char* shortMem,
                                    const unsigned short (*personal)[DESK_PERSONAL_POINTERS]) {
  if (!shortMem || !personal) return;
  State().Model.SetShorts(shortMem, personal);
  Refresh();
}

DESKSRVR_EXPORT void DESK_Users(TRect rect, const TDeskTextList* texts) {
  Session& s = State();
  if (!CanShowWindows()) return;
  // Each call replaces any earlier users window.
  delete s.Users.data();
  desk::PanelTexts words;
  // The users window gets the texts of this call; the panel's texts stay as they are.
  words.Set(texts);
  s.Users = new desk::UsersWindow(s.Model, words);
  // The fields carry left, top, width and height.
  s.Users->setGeometry(rect.Left, rect.Top, std::max(s.Users->minimumSizeHint().width(), rect.Right),
                       std::max(150, rect.Bottom));
  desk::KeepOnScreen(*s.Users);
  s.Users->show();
  if (s.Panel) s.Panel->show();
}

DESKSRVR_EXPORT void DESK_PutTexts(const TDeskTextList* texts) {
  Session& s = State();
  s.Texts.Set(texts);
  // Only the panel is retranslated; a users window keeps the texts it was built with.
  if (s.Panel) s.Panel->Retranslate();
}

DESKSRVR_EXPORT void DESK_PutLink(int up) {
  Session& s = State();
  s.Model.SetLink(up != 0, desk::NowMs());
  // Unlike the data calls, a link change notifies the panel instead of refreshing it.
  if (s.Panel) s.Panel->LinkChanged();
}

}  // extern "C"

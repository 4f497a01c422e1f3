/*
 * A platform backend with no real devices. Time is a millisecond counter that only AdvanceMs
 * moves, and timers and posted functions run from AdvanceMs. Serial lines and the network are
 * simulated, while dialogs, message boxes and the tray record each call in public fields and
 * return the answers preset there.
 */
#include "platform/virtual/virtual_backend.h"

#include <arpa/inet.h>
#include <cerrno>

#include "platform/components/file_controls.h"
#include "platform/components/form.h"
#include "platform/system/utf8_text.h"

class VirtualTrayIcon final : public ITrayIcon {
 public:
  explicit VirtualTrayIcon(VirtualBackend& b) : b_(b) {}
  // Each call is counted, even when no tray is available.
  bool Add() override {
    ++b_.TrayAddCalls;
    if (!b_.TrayAvailable) return false;
    b_.TrayShown = true;
    return true;
  }
  bool Modify(int, const std::string& tip) override {
    if (!b_.TrayShown) return false;
    b_.TrayTip = tip;
    return true;
  }
  bool Remove() override {
    ++b_.TrayRemoveCalls;
    // Reports whether the icon was shown, so a second Remove returns false.
    bool was = b_.TrayShown;
    b_.TrayShown = false;
    return was;
  }

 private:
  VirtualBackend& b_;
};

VirtualBackend::VirtualBackend() : StartTime(EncodeDate(2026, 12, 11) + EncodeTime(8, 0, 0, 0)) {}
VirtualBackend::~VirtualBackend() = default;

TDateTime VirtualBackend::Now() { return StartTime + static_cast<double>(nowMs_) / kMsPerDay; }

int VirtualBackend::StartTimer(int intervalMs, std::function<void()> onTimer) {
  int id = nextTimerId_++;
  // The first run is due one interval from now; ids come from nextTimerId_ and are not reused.
  timers_[id] = Timer{id, intervalMs, nowMs_ + intervalMs, std::move(onTimer)};
  return id;
}

void VirtualBackend::StopTimer(int id) { timers_.erase(id); }

void VirtualBackend::Post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(postMutex_);
  posted_.push_back(std::move(fn));
}

void VirtualBackend::RunPending() {
  // Bounded: messages posted while running wait for the next round only if
  // they keep posting themselves forever.
  for (int round = 0; round < 100000; ++round) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> lock(postMutex_);
      if (posted_.empty()) return;
      fn = std::move(posted_.front());
      posted_.pop_front();
    }
    // The function runs outside the lock, so it may Post more, and that work runs in this same
    // call.
    fn();
  }
}

VirtualBackend::Timer* VirtualBackend::NextDue(int64_t untilMs) {
  Timer* next = nullptr;
  for (auto& [id, t] : timers_) {
    if (t.DueMs > untilMs) continue;
    if (!next || t.DueMs < next->DueMs) next = &t;
  }
  return next;
}

void VirtualBackend::AdvanceMs(int64_t ms) {
  // Posted work runs first. Then each due timer runs in order of due time, with the clock set to
  // that time and posted work run after it, and the clock ends at until. Example: a 100 ms timer
  // started at nowMs_ 0 fires at 100 and 200 under AdvanceMs(250) and is left due at 300.
  const int64_t until = nowMs_ + ms;
  RunPending();
  while (Timer* t = NextDue(until)) {
    nowMs_ = t->DueMs;
    // The timer is rescheduled before its handler runs. An interval of 0 or less steps by 1 ms, so
    // the loop still moves forward.
    t->DueMs += t->Interval > 0 ? t->Interval : 1;
    int id = t->Id;
    auto callback = t->OnTimer;  // the timer may be stopped by its own handler
    callback();
    (void)id;
    RunPending();
  }
  nowMs_ = until;
  RunPending();
}

VirtualSerialLine& VirtualBackend::SerialLine(const std::string& path) {
  // Made on first use; its Post and Clock lead back into this backend, so the line must not
  // outlive it.
  auto& line = lines_[path];
  if (!line) {
    line = std::make_unique<VirtualSerialLine>();
    line->Post = [this](std::function<void()> fn) { Post(std::move(fn)); };
    line->Clock = [this] { return Now(); };
  }
  return *line;
}

std::unique_ptr<ISerialDevice> VirtualBackend::OpenSerial(const std::string& path, int& error) {
  SerialOpenTimes.push_back(nowMs_);
  auto it = lines_.find(path);
  // A path never set up through SerialLine, or a line not Present, gives ENOENT; one already Open
  // gives EBUSY.
  if (it == lines_.end() || !it->second->Present) {
    error = ENOENT;
    return nullptr;
  }
  if (it->second->Open) {
    error = EBUSY;
    return nullptr;
  }
  return it->second->OpenDevice();
}

std::unique_ptr<IServerListener> VirtualBackend::Listen(const std::string& bindAddress, int port,
                                                       std::string& error) {
  network_.LastBindAddress = bindAddress;
  in6_addr parsed{};
  // An empty address passes. Otherwise it must parse as IPv4 or IPv6, and in6_addr is large enough
  // to hold either.
  if (!bindAddress.empty() && inet_pton(AF_INET, bindAddress.c_str(), &parsed) != 1 &&
      inet_pton(AF_INET6, bindAddress.c_str(), &parsed) != 1) {
    error = "invalid address " + EchoedText(bindAddress);
    return nullptr;
  }
  return network_.Listen(port, error, [this](std::function<void()> fn) { Post(std::move(fn)); });
}

std::unique_ptr<ITrayIcon> VirtualBackend::CreateTrayIcon() {
  auto tray = std::make_unique<VirtualTrayIcon>(*this);
  Tray = tray.get();
  return tray;
}

TModalResult VirtualBackend::MessageBox(const std::string& text, const std::string& caption,
                                        TMsgDlgType type, TMsgDlgButtons buttons) {
  MessageBoxes.push_back({text, caption, type, buttons});
  // WhileMessageBox runs while the box counts as open, before the preset answer is returned.
  if (WhileMessageBox) WhileMessageBox();
  return MessageBoxAnswer;
}

void VirtualBackend::RunModal(TForm& form) {
  Modals.push_back({form.ClassName(), form.Caption(), form.Left, form.Top, form.Width, form.Height});
  if (form.OnActivate) form.OnActivate();
  // Bounded: a form that refuses every close gives up after this many steps.
  for (int step = 0; step < 100; ++step) {
    if (ModalActions.empty()) {
      ++ModalsClosedByBackend;
      form.SetModalResult(mrCancel);
    } else {
      auto action = std::move(ModalActions.front());
      ModalActions.pop_front();
      action(form);
    }
    if (form.ModalResult() != mrNone && form.CloseModal()) return;
  }
}

bool VirtualBackend::ExecuteSaveDialog(TSaveDialog& dialog) {
  SaveDialogStarts.push_back(dialog.InitialDir + "|" + dialog.FileName);
  if (SaveDialogAnswer.empty()) return false;
  dialog.FileName = SaveDialogAnswer;
  return true;
}

bool VirtualBackend::ExecuteOpenDialog(TOpenDialog& dialog) {
  OpenDialogStarts.push_back(dialog.InitialDir + "|" + dialog.FileName);
  if (OpenDialogAnswer.empty()) return false;
  dialog.FileName = OpenDialogAnswer;
  return true;
}

bool VirtualBackend::CursorPos(int& x, int& y) {
  x = 500;
  y = 400;
  return CursorReadable;
}

int VirtualBackend::Run() { return ExitCode; }

void VirtualBackend::Quit(int exitCode) {
  Quitting = true;
  ExitCode = exitCode;
}

// The event log: the list of lines and the status bar.
#include <cstring>

#include "controller/main_form.h"
#include "platform/core/application.h"
#include "platform/system/console_output.h"
#include "platform/system/ini_file.h"

namespace {
constexpr int kMaxLogLines = 500;
// Console lines held for the console timer at most: past this they are
// written at once.
constexpr size_t kConsoleHoldBytes = 64 * 1024;

// The journal reads a "<n>" in front of a line as its priority.
const char* JournalPriority(const std::string& tag) { return tag == "!Err" ? "<3>" : "<6>"; }
}  // namespace

void TMainForm::ShowStatus(const std::string& tag, const std::string& text) {
  FPendingStatus.assign(tag).append("     ").append(text);
  StatusChanged();
}

void TMainForm::SetStatusText(const std::string& text) {
  FPendingStatus = text;
  StatusChanged();
}

void TMainForm::StatusChanged() {
  // A busy client service changes the status for every request; only the
  // latest text of a pass of the loop can ever be seen.
  statusPending_ = true;
  PostEndOfPass();
}

void TMainForm::PostEndOfPass() {
  if (endOfPassPosted_) return;
  endOfPassPosted_ = true;
  Application->Backend().AtEndOfPass([this, alive = alive_] {
    if (!*alive) return;
    endOfPassPosted_ = false;
    EndOfPass();
  });
}

void TMainForm::EndOfPass() {
  if (statusPending_) {
    statusPending_ = false;
    StatusBar1->SetSimpleText(FPendingStatus);
  }
}

void TMainForm::LogEvent(const std::string& tag, const std::string& text) {
  ShowStatus(tag, text);
  const int64_t now = Application->MonotonicMs();
  if (FLogFold.Repeats(tag, text, now)) return;
  SayFoldedRepeats();
  FLogFold.Start(tag, text, now);
  AppendLogLine(tag, text);
}

void TMainForm::SayFoldedRepeats() {
  const int64_t n = FLogFold.TakeRepeats();
  if (n > 0) AppendLogLine(FLogFold.Tag(), "last line repeated " + std::to_string(n) + " times");
}

void TMainForm::AppendLogLine(const std::string& tag, const std::string& text) {
  std::string line;
  line.reserve(12 + tag.size() + 1 + text.size());
  line.append(FLogTimeText.Of(Application->Now())).append("  ").append(tag).append(" ").append(text);
  if (options_.ConsoleEcho) EchoToConsole(tag, line);
  bool following = ListBox1->ItemIndex() == ListBox1->Count() - 1;
  ListBox1->AddItem(std::move(line));
  if (following) ListBox1->SetItemIndex(ListBox1->Count() - 1);
  if (ListBox1->Count() > kMaxLogLines) {
    int selected = ListBox1->ItemIndex();
    ListBox1->SetItemIndex(-1);
    ListBox1->DeleteItem(0);
    ListBox1->SetItemIndex(selected - 1);
  }
}

void TMainForm::EchoToConsole(const std::string& tag, const std::string& line) {
  // Written at most every TimerConsole interval rather than once a line.
  if (options_.RunAsService) consoleHeld_.append(JournalPriority(tag));
  consoleHeld_.append(line).push_back('\n');
  if (consoleHeld_.size() >= kConsoleHoldBytes) FlushConsole();
  else if (!TimerConsole.Enabled()) TimerConsole.SetEnabled(true);
}

void TMainForm::FlushConsole() {
  if (consoleHeld_.empty()) return;
  if (options_.ConsoleEcho && !WriteStandardOutput(consoleHeld_)) StopConsoleEcho();
  consoleHeld_.clear();
}

void TMainForm::StopConsoleEcho() {
  // Nobody takes standard output any more (a closed pipe, a full disk):
  // the list keeps the log.
  options_.ConsoleEcho = false;
}

bool TMainForm::WriteIniString(const std::string& section, const std::string& key,
                               const std::string& value) {
  TIniFile ini(FIniFileName);
  ini.WriteString(section, key, value);
  return SettingsSaved(ini);
}

bool TMainForm::SettingsSaved(const TIniFile& ini) {
  if (ini.WriteError() == 0) return true;
  // Once for the whole save, however many keys it wrote; the change holds
  // in memory all the same.
  MessageDlg(Text(txSettingsNotSaved) + " " + ini.FileName() + " (" + std::strerror(ini.WriteError()) + ")",
             Text(txErrorCaption), mtError, mbOK);
  return false;
}

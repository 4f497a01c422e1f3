// The event log: the list of lines and the status bar.
#include <cstdio>
#include <cstring>

#include "controller/main_form.h"
#include "platform/application.h"
#include "platform/ini_file.h"

namespace {
constexpr int kMaxLogLines = 500;

// "hh:mm:ss.t", written digit by digit: there is a line for every client
// request, and a formatted print cost more than the rest of the line.
std::string LogTimeText(TDateTime now) {
  TimeOfDay t = DecodeTime(now);
  std::string text = "00:00:00.0";
  auto twoDigits = [&text](size_t at, int value) {
    text[at] = static_cast<char>('0' + value / 10 % 10);
    text[at + 1] = static_cast<char>('0' + value % 10);
  };
  twoDigits(0, t.Hour);
  twoDigits(3, t.Minute);
  twoDigits(6, t.Second);
  text[9] = static_cast<char>('0' + t.Millisecond / 100);
  return text;
}
// The journal reads a "<n>" in front of a line as its priority.
std::string JournalPriority(const std::string& tag) { return tag == "!Err" ? "<3>" : "<6>"; }
}  // namespace

void TMainForm::ShowStatus(const std::string& tag, const std::string& text) {
  StatusBar1->SetSimpleText(tag + "     " + text);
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
  std::string line = LogTimeText(Application->Now()) + "  " + tag + " " + text;
  bool following = ListBox1->ItemIndex() == ListBox1->Count() - 1;
  ListBox1->AddItem(line);
  if (following) ListBox1->SetItemIndex(ListBox1->Count() - 1);
  if (ListBox1->Count() > kMaxLogLines) {
    int selected = ListBox1->ItemIndex();
    ListBox1->SetItemIndex(-1);
    ListBox1->DeleteItem(0);
    ListBox1->SetItemIndex(selected - 1);
  }
  if (options_.ConsoleEcho) EchoToConsole(options_.RunAsService ? JournalPriority(tag) + line : line);
}

void TMainForm::EchoToConsole(const std::string& line) {
  const bool echoed = std::fwrite(line.data(), 1, line.size(), stdout) == line.size() &&
                      std::fputc('\n', stdout) != EOF;
  if (!echoed) {
    StopConsoleEcho();
    return;
  }
  // Flushed once a pass of the message loop rather than once a line: a
  // busy client service writes a line or two for every request.
  if (consoleFlushPosted_) return;
  consoleFlushPosted_ = true;
  Application->Backend().Post([this, alive = alive_] {
    if (!*alive) return;
    consoleFlushPosted_ = false;
    FlushConsole();
  });
}

void TMainForm::FlushConsole() {
  if (options_.ConsoleEcho && std::fflush(stdout) != 0) StopConsoleEcho();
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

// What the status page shows, gathered from the agent as it is now.
#include <algorithm>

#include "controller/main_form.h"
#include "dialogs/version_text.h"
#include "platform/core/application.h"

namespace {
// The page stays small however busy the agent is.
constexpr int kPageLogLines = 100;
// The page counts every connected client but lists at most this many.
constexpr size_t kPageClients = 100;
}  // namespace

// Each field starts with its built-in word and is overwritten only by a non-empty translation.
TStatusTexts TMainForm::StatusTexts() const {
  TStatusTexts t;
  // A text the language file lacks keeps its English word.
  auto take = [this](std::string& field, TextNumber number) {
    if (std::string text = Text(number); !text.empty()) field = text;
  };
  take(t.Line, txPageLine);
  take(t.Port, txPagePort);
  take(t.State, txPageState);
  take(t.Up, txPageUp);
  take(t.Failed, txPageFailed);
  take(t.Since, txPageSince);
  take(t.EventLog, txPageEventLog);
  take(t.Clients, txPageClients);
  take(t.Address, txPageAddress);
  take(t.Requests, txPageRequests);
  take(t.NoClients, txPageNoClients);
  take(t.Billing, txPageBilling);
  take(t.File, txPageFile);
  take(t.RecordsToday, txPageRecordsToday);
  take(t.LastRecord, txPageLastRecord);
  take(t.Off, txPageOff);
  take(t.MailGateway, txPageMailGateway);
  take(t.Running, txPageRunning);
  take(t.NotRunning, txPageNotRunning);
  take(t.Version, txPageVersion);
  return t;
}

TStatusView TMainForm::StatusView() const {
  TStatusView v;
  v.Texts = StatusTexts();
  v.Version = AgentVersionText();
  // COM2 is /dev/ttyS1: the device says which line it is on this machine.
  v.Port = FPortSettings;
  // The device path is appended only when it is known and the port string does not already begin
  // with it. For example, "COM2:19200,N,8,1" with "/dev/ttyS1" becomes "COM2:19200,N,8,1
  // (/dev/ttyS1)".
  if (const std::string path = CommPax1->DevicePath(); !path.empty() && FPortSettings.rfind(path, 0) != 0)
    v.Port += " (" + path + ")";
  v.LineUp = LinkUp();
  v.LineSince = Metrics.LinkChangedAt;
  const auto& log = ListBox1->Items();
  const size_t shown = std::min<size_t>(log.size(), kPageLogLines);
  // The last kPageLogLines items of the list, or all of them when there are fewer.
  v.LogLines.assign(log.end() - static_cast<std::ptrdiff_t>(shown), log.end());
  const TDateTime now = Application->Now();
  const int64_t nowMs = Application->MonotonicMs();
  const auto clients = ServerSocket1.Clients();
  v.ClientsConnected = clients.size();
  for (size_t i = 0; i < std::min<size_t>(clients.size(), kPageClients); ++i)
    v.Clients.push_back({clients[i]->RemoteAddress(),
                         now - static_cast<double>(nowMs - clients[i]->ConnectedAtMs) / kMsPerDay,
                         clients[i]->Requests});
  v.BillingOn = ReadUct;
  v.BillingFile = UctFile;
  // Zero once the stored day number differs from today's integer date, so yesterday's count shows
  // as 0 after midnight.
  v.RecordsToday = Metrics.BillingDay == static_cast<int>(now) ? Metrics.BillingToday : 0;
  v.LastRecord = Metrics.LastBillingRecord;
  v.LastRecordAt = Metrics.LastBillingAt;
  v.MailRunning = FMail && FMail->Ready();
  return v;
}

/*
 * Builds the per-mailbox report a read returns. ReportBuilder collects each message under its
 * kind, then emits one group per kind that has messages, in the fixed order voice, fax, SMS, each
 * sorted by number. FullReport adds every present message with flags 0. ChangeReport compares the
 * scan with the confirmed set and adds new messages with flags 0 and gone ones with a gone flag.
 * ReadAgainReport carries no groups, only the read-again status.
 */
#include "change_report.h"

#include <algorithm>
#include <array>

#include "vesta/agentk9.h"

namespace agentk9 {
namespace {

constexpr std::array<MessageKind, 3> kGroupOrder = {MessageKind::Voice, MessageKind::Fax,
                                                    MessageKind::Sms};

class ReportBuilder {
 public:
  explicit ReportBuilder(const MailboxConfig& mailbox) {
    report_.Name = mailbox.Name;
    report_.Number = mailbox.Number;
  }
  // The bucket is the kind's position in kGroupOrder, so byKind_[0] holds voice, [1] fax and [2]
  // SMS.
  void Add(MessageKind kind, uint32_t flags, uint32_t number) {
    byKind_[IndexOf(kind)].push_back({flags, number});
  }
  // Groups in the order voice, fax, SMS, only those with messages; messages
  // by number.
  ReportedMailbox Finish() {
    for (size_t i = 0; i < kGroupOrder.size(); ++i) {
      std::vector<ReportedMessage>& messages = byKind_[i];
      if (messages.empty()) continue;
      std::sort(messages.begin(), messages.end(),
                [](const auto& a, const auto& b) { return a.Number < b.Number; });
      report_.Groups.push_back({kGroupOrder[i], std::move(messages)});
    }
    // Messages and the report are moved out, so a builder gives one report and is not used after
    // Finish.
    return std::move(report_);
  }

 private:
  static size_t IndexOf(MessageKind kind) {
    return static_cast<size_t>(std::find(kGroupOrder.begin(), kGroupOrder.end(), kind) -
                               kGroupOrder.begin());
  }
  ReportedMailbox report_;
  std::array<std::vector<ReportedMessage>, 3> byKind_;
};

}  // namespace

ReportedMailbox FullReport(const MailboxConfig& mailbox, const MessageSet& present) {
  ReportBuilder builder(mailbox);
  for (const auto& [unique, info] : present) builder.Add(info.Kind, 0, info.Number);
  return builder.Finish();
}

ReportedMailbox ChangeReport(const MailboxConfig& mailbox, const MessageSet& confirmed,
                             const MailboxScan& scan) {
  // A name whose number changed (its file went and came back under the
  // same name) is the old message gone and a new one come.
  const auto sameMessage = [](const MessageSet& set, const std::string& unique, uint32_t number) {
    const auto found = set.find(unique);
    return found != set.end() && found->second.Number == number;
  };
  ReportBuilder builder(mailbox);
  for (const auto& [unique, info] : scan.Present)
    if (!sameMessage(confirmed, unique, info.Number)) builder.Add(info.Kind, 0, info.Number);
  for (const auto& [unique, info] : confirmed) {
    if (sameMessage(scan.Present, unique, info.Number)) continue;
    // A confirmed message missing from the scan is flagged marked-gone if the scan saw it marked
    // seen or trashed, otherwise removed.
    const uint32_t flags = scan.MarkedGone.count(unique) ? kMessageMarkedGone : kMessageRemoved;
    builder.Add(info.Kind, flags, info.Number);
  }
  return builder.Finish();
}

ReportedMailbox ReadAgainReport(const MailboxConfig& mailbox) {
  ReportedMailbox report = ReportBuilder(mailbox).Finish();
  report.Status = K9_STATUS_READ_AGAIN;
  return report;
}

// True only when some group exists; Finish never adds an empty group, so a report with no changes
// yields false.
bool HasMessages(const ReportedMailbox& report) { return !report.Groups.empty(); }

}  // namespace agentk9

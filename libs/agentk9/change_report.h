#pragma once
// What a read tells the agent about one mailbox: all its messages (full
// read), the messages that came and went since the confirmed state (change
// read), or only that it must be read again in full (status 2005).
#include "config_file.h"
#include "mailbox_scan.h"
#include "record_block.h"

namespace agentk9 {

// Flags of a gone message: its file was removed, or it was marked seen or
// trashed.
constexpr uint32_t kMessageRemoved = 0x2;
constexpr uint32_t kMessageMarkedGone = 0x4;

ReportedMailbox FullReport(const MailboxConfig& mailbox, const MessageSet& present);
ReportedMailbox ChangeReport(const MailboxConfig& mailbox, const MessageSet& confirmed,
                             const MailboxScan& scan);
ReportedMailbox ReadAgainReport(const MailboxConfig& mailbox);

bool HasMessages(const ReportedMailbox& report);

}  // namespace agentk9

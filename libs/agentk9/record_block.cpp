/*
 * Packs reported mailboxes into one flat byte block. Each mailbox record is followed directly by
 * its group records, and each group by its messages. Every First and Next field is a byte offset
 * from the block's start, with 0 meaning none. BuildRecordBlock first sums the sizes with BytesOf,
 * so the block is allocated once and zero-filled. It then writes each mailbox at its running
 * offset, and PutMailbox and PutGroup work out each successor's offset from the same size
 * arithmetic, so the links match the layout BytesOf predicted.
 */
#include "record_block.h"

#include <algorithm>
#include <cstring>

#include "vesta/agentk9.h"

namespace agentk9 {
namespace {

// Offsets are stored as K9Ref, so the whole block must stay within INT32_MAX bytes for every
// reference to fit.
constexpr uint64_t kMaxBlockBytes = INT32_MAX;

// Size of one mailbox with everything it owns; e.g. groups of 3 and 0 messages take
// sizeof(TK9Mailbox) + 2 * sizeof(TK9MessageGroup) + 3 * sizeof(TK9Message).
uint64_t BytesOf(const ReportedMailbox& mailbox) {
  uint64_t bytes = sizeof(TK9Mailbox);
  for (const ReportedGroup& group : mailbox.Groups)
    bytes += sizeof(TK9MessageGroup) + group.Messages.size() * sizeof(TK9Message);
  return bytes;
}

template <typename Record>
void Put(std::vector<uint8_t>& block, uint64_t offset, const Record& record) {
  // The caller must have sized block so that offset plus sizeof record fits.
  std::memcpy(block.data() + offset, &record, sizeof record);
}

void CopyText(char* field, size_t capacity, const std::string& text) {
  // Copies at most capacity - 1 bytes and writes no terminator itself; the zero-initialised record
  // leaves the last byte 0, so longer text is cut off but stays terminated.
  std::memcpy(field, text.data(), std::min(text.size(), capacity - 1));
}

// Writes one group and its messages at offset; returns the offset after them.
uint64_t PutGroup(std::vector<uint8_t>& block, uint64_t offset, const ReportedGroup& group,
                  K9Ref next) {
  TK9MessageGroup record{};
  record.Type = static_cast<char>(group.Kind);
  // Count is clamped to 65535, but every message is still written and chained, so following Next
  // can reach more messages than Count says.
  record.Count = static_cast<uint16_t>(std::min<size_t>(group.Messages.size(), UINT16_MAX));
  uint64_t messageOffset = offset + sizeof(TK9MessageGroup);
  // An empty group gets FirstMessage 0; otherwise its messages start right after the group record.
  record.FirstMessage = group.Messages.empty() ? 0 : static_cast<K9Ref>(messageOffset);
  record.Next = next;
  Put(block, offset, record);
  for (size_t i = 0; i < group.Messages.size(); ++i) {
    TK9Message message{};
    message.Flags = group.Messages[i].Flags;
    message.Number = group.Messages[i].Number;
    const bool last = i + 1 == group.Messages.size();
    // Each message links to the one directly after it; the last gets 0.
    message.Next = last ? 0 : static_cast<K9Ref>(messageOffset + sizeof(TK9Message));
    Put(block, messageOffset, message);
    messageOffset += sizeof(TK9Message);
  }
  return messageOffset;
}

// Writes one mailbox record and everything it refers to at offset.
void PutMailbox(std::vector<uint8_t>& block, uint64_t offset, const ReportedMailbox& mailbox,
                K9Ref next) {
  TK9Mailbox record{};
  CopyText(record.Name, sizeof record.Name, mailbox.Name);
  CopyText(record.Number, sizeof record.Number, mailbox.Number);
  record.Status = mailbox.Status;
  uint64_t groupOffset = offset + sizeof(TK9Mailbox);
  record.FirstGroup = mailbox.Groups.empty() ? 0 : static_cast<K9Ref>(groupOffset);
  record.Next = next;
  Put(block, offset, record);
  for (size_t i = 0; i < mailbox.Groups.size(); ++i) {
    const ReportedGroup& group = mailbox.Groups[i];
    // The following group's offset is computed before writing, so this group's Next can point at
    // it; it equals what PutGroup returns.
    const uint64_t after =
        groupOffset + sizeof(TK9MessageGroup) + group.Messages.size() * sizeof(TK9Message);
    const bool last = i + 1 == mailbox.Groups.size();
    groupOffset = PutGroup(block, groupOffset, group, last ? 0 : static_cast<K9Ref>(after));
  }
}

}  // namespace

int BuildRecordBlock(const std::vector<ReportedMailbox>& mailboxes, std::vector<uint8_t>& block) {
  uint64_t total = 0;
  for (const ReportedMailbox& mailbox : mailboxes) total += BytesOf(mailbox);
  // Checked before allocating, so an oversized report leaves block untouched.
  if (total > kMaxBlockBytes) return K9_ERR_TOO_LARGE;
  // Zero-filled, so unused text bytes and the last mailbox's Next start as 0.
  block.assign(total, 0);
  uint64_t offset = 0;
  for (size_t i = 0; i < mailboxes.size(); ++i) {
    // With no mailboxes total is 0 and block ends up empty.
    const uint64_t next = offset + BytesOf(mailboxes[i]);
    const bool last = i + 1 == mailboxes.size();
    PutMailbox(block, offset, mailboxes[i], last ? 0 : static_cast<K9Ref>(next));
    offset = next;
  }
  return 0;
}

}  // namespace agentk9

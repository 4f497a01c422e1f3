#pragma once
// The block a read call hands to the agent: mailbox records, their message
// groups and messages, packed at the contract's offsets. The first mailbox
// record starts the block; every reference is a byte offset from there.
#include <cstdint>
#include <string>
#include <vector>

#include "message_type.h"

namespace agentk9 {

struct ReportedMessage {
  uint32_t Flags = 0;
  uint32_t Number = 0;
};

struct ReportedGroup {
  MessageKind Kind = MessageKind::Sms;
  std::vector<ReportedMessage> Messages;  // the group's count is their number
};

struct ReportedMailbox {
  std::string Name;
  std::string Number;
  int32_t Status = 0;
  std::vector<ReportedGroup> Groups;
};

// 0, or K9_ERR_TOO_LARGE when the offsets would not fit 31 bits.
int BuildRecordBlock(const std::vector<ReportedMailbox>& mailboxes, std::vector<uint8_t>& block);

}  // namespace agentk9

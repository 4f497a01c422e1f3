#pragma once
// Reads a block returned by the library with the byte offsets of the
// contract, not the header's structs, so a layout fault shows.
#include <cstdint>
#include <string>
#include <vector>

struct MessageView {
  uint32_t Flags = 0;
  uint32_t Number = 0;
};

struct GroupView {
  char Type = 0;
  uint16_t Count = 0;
  std::vector<MessageView> Messages;
};

struct MailboxView {
  std::string Name;
  std::string Number;
  int32_t Status = 0;
  std::vector<GroupView> Groups;

  // The group's count of a full read, 0 without a group of that type.
  int CountOf(char type) const;
  // The numbers of the type's messages whose flags equal flags.
  std::vector<uint32_t> NumbersOf(char type, uint32_t flags) const;
  std::vector<uint32_t> AllNumbers() const;
};

// The mailbox records from head on; each reference must lie within
// maxBytes of head (the test knows no block size, so it bounds the walk).
std::vector<MailboxView> ReadBlock(const void* head, uint32_t maxBytes = 1u << 24);
const MailboxView* FindMailbox(const std::vector<MailboxView>& list, const std::string& number);

/*
 * Walks the linked records of a library block by fixed byte offsets and turns them into
 * MailboxView values. Each mailbox record links to its first group and to the next mailbox, each
 * group links to its first message and to the next group, and a zero reference ends a chain. Every
 * reference must point further on and stay inside maxBytes. A bad one fails the test and ends that
 * chain, keeping what was read before it.
 */
#include "block_view.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

template <typename T>
T At(const void* block, uint32_t offset) {
  T value;
  // memcpy reads a field at any offset, whatever its alignment.
  std::memcpy(&value, static_cast<const char*>(block) + offset, sizeof value);
  return value;
}

std::string TextAt(const void* block, uint32_t offset, size_t width) {
  const char* text = static_cast<const char*>(block) + offset;
  // A field filled to its full width has no terminator, so strnlen stops at the width.
  return std::string(text, strnlen(text, width));
}

// A reference ahead of the record that holds it: the walk cannot loop.
bool Forward(uint32_t from, uint32_t ref, uint32_t maxBytes) {
  return ref > from && ref < maxBytes;
}

}  // namespace

int MailboxView::CountOf(char type) const {
  for (const GroupView& group : Groups)
    if (group.Type == type) return group.Count;
  return 0;
}

// Flags are compared whole, so 0 matches only messages with no flag set.
std::vector<uint32_t> MailboxView::NumbersOf(char type, uint32_t flags) const {
  std::vector<uint32_t> numbers;
  for (const GroupView& group : Groups)
    if (group.Type == type)
      for (const MessageView& message : group.Messages)
        if (message.Flags == flags) numbers.push_back(message.Number);
  return numbers;
}

std::vector<uint32_t> MailboxView::AllNumbers() const {
  std::vector<uint32_t> numbers;
  for (const GroupView& group : Groups)
    for (const MessageView& message : group.Messages) numbers.push_back(message.Number);
  return numbers;
}

std::vector<MailboxView> ReadBlock(const void* head, uint32_t maxBytes) {
  std::vector<MailboxView> list;
  if (!head) return list;
  for (uint32_t mailbox = 0;;) {
    MailboxView view;
    view.Name = TextAt(head, mailbox + 9, 60);
    view.Number = TextAt(head, mailbox + 69, 40);
    view.Status = At<int32_t>(head, mailbox + 109);
    // The first group is checked against the mailbox's own offset, and each later group against
    // the group before it.
    for (uint32_t group = At<uint32_t>(head, mailbox + 113), from = mailbox; group != 0;) {
      EXPECT_TRUE(Forward(from, group, maxBytes)) << "group reference " << group;
      if (!Forward(from, group, maxBytes)) break;
      GroupView groupView{At<char>(head, group), At<uint16_t>(head, group + 1), {}};
      for (uint32_t message = At<uint32_t>(head, group + 3), prior = group; message != 0;) {
        EXPECT_TRUE(Forward(prior, message, maxBytes)) << "message reference " << message;
        if (!Forward(prior, message, maxBytes)) break;
        // Flags come from offset 4 and the number from offset 8, in MessageView's field order.
        groupView.Messages.push_back(
            {At<uint32_t>(head, message + 4), At<uint32_t>(head, message + 8)});
        prior = message;
        message = At<uint32_t>(head, message + 54);
      }
      view.Groups.push_back(groupView);
      from = group;
      group = At<uint32_t>(head, group + 7);
    }
    list.push_back(view);
    const uint32_t next = At<uint32_t>(head, mailbox + 321);
    if (next == 0) break;
    EXPECT_TRUE(Forward(mailbox, next, maxBytes)) << "mailbox reference " << next;
    if (!Forward(mailbox, next, maxBytes)) break;
    mailbox = next;
  }
  return list;
}

// The pointer refers into list and is null when no mailbox has that number.
const MailboxView* FindMailbox(const std::vector<MailboxView>& list, const std::string& number) {
  for (const MailboxView& view : list)
    if (view.Number == number) return &view;
  return nullptr;
}

// One mailbox cycle: the changes in the mailboxes, as the mail-gateway
// library reports them, turned into the exchange's message counts.
#include <cstring>

#include "codec/data.h"
#include "mail/mail602.h"

namespace {
// A list longer than this is taken to loop: the library's records are read
// as they come, and a broken chain must not hang the agent.
constexpr int kMaxChain = 100000;

// Records are packed; they are copied out rather than read in place.
template <typename Record>
bool Fetch(const void* block, K9Ref ref, Record& out) {
  const void* at = K9Resolve(block, ref);
  if (!at) return false;
  std::memcpy(&out, at, sizeof out);
  return true;
}

std::string FieldText(const char* field, size_t width) { return std::string(field, strnlen(field, width)); }
}  // namespace

struct TMail602::MailboxCounts {
  int Sms = 0, Fax = 0, Voice = 0;
  // 'F' fax, 'H' voice, any other type SMS.
  int& Of(char type) { return type == 'F' ? Fax : type == 'H' ? Voice : Sms; }
};

bool TMail602::ReadMailboxChanges(TData& data) {
  if (!ready_) return false;
  // In this order: the language file opens at 300 and closes at 399.
  texts_ = {hooks_.ReadText(rtMailboxReadAgain), hooks_.ReadText(rtMailboxReadFailed),
            hooks_.ReadText(rtMailboxListFailed)};
  const int mode = FullReadDue ? K9_READ_ALL : K9_READ_CHANGES;
  if (mode == K9_READ_CHANGES && k9_.RychlyTestZmenVeSchrankach() == 0) return false;
  TK9ReadRequest request{};
  request.Mode = mode;
  TK9Mailbox* head = nullptr;
  const int32_t result = k9_.NactiZmenyVeSchrankach(&head, &request);
  if (result != 0) {
    Log("!Err", texts_.ListFailed + std::to_string(result));
    FullReadDue = true;
    return true;
  }
  if (mode == K9_READ_ALL) data.ClearMailboxCounts();
  // The list's references count from its first record.
  const void* block = head;
  TK9Mailbox record;
  const void* at = head;
  for (int n = 0; at && n < kMaxChain; ++n) {
    std::memcpy(&record, at, sizeof record);
    TakeOverMailbox(const_cast<TK9Mailbox*>(static_cast<const TK9Mailbox*>(at)), record, block,
                    request, data);
    at = K9Resolve(block, record.Next);
  }
  k9_.PotvrdPreneseniZmenVeSchrankach(&head);
  FullReadDue = false;
  return true;
}

void TMail602::TakeOverMailbox(TK9Mailbox* listed, const TK9Mailbox& record, const void* block,
                               TK9ReadRequest& request, TData& data) {
  const int mode = request.Mode;
  const bool reread = record.Status == K9_STATUS_READ_AGAIN;
  TK9Mailbox* current = listed;
  TK9Mailbox full = record;
  int32_t result = 0;
  if (reread) {
    if (Extent()) Log("!Err", texts_.ReadAgain);
    request.Mode = K9_READ_ALL;
    result = k9_.NactiZmenyVeSchrance(&current, &request, listed);
    // A re-read record starts a block of its own.
    block = current;
    if (current) std::memcpy(&full, current, sizeof full);
  }
  if (!current || result != 0) {
    Log("!Err", texts_.ReadFailed + std::to_string(result));
  } else {
    const MailboxCounts counts = CountGroups(full, block, mode);
    const std::string name = FieldText(full.Name, sizeof full.Name);
    const std::string number = FieldText(full.Number, sizeof full.Number);
    if (Extent())
      Log("Name:" + name, "Tel:" + number + " sms:" + std::to_string(counts.Sms) +
                              ",fax:" + std::to_string(counts.Fax) + ",hlas:" + std::to_string(counts.Voice));
    if (mode == K9_READ_ALL || reread)
      data.SetMailboxCounts(number, counts.Sms, counts.Fax, counts.Voice, 0);
    else
      data.AddMailboxCounts(number, counts.Sms, counts.Fax, counts.Voice, 0);
  }
  if (reread) {
    k9_.PotvrdPreneseniZmenVeSchrance(&current);
    request.Mode = mode;
  }
}

TMail602::MailboxCounts TMail602::CountGroups(const TK9Mailbox& record, const void* block, int mode) {
  MailboxCounts counts;
  TK9MessageGroup group;
  K9Ref groupRef = record.FirstGroup;
  for (int g = 0; g < kMaxChain && Fetch(block, groupRef, group); ++g, groupRef = group.Next) {
    if (mode == K9_READ_ALL) counts.Of(group.Type) += group.Count;
    TK9Message message;
    K9Ref messageRef = group.FirstMessage;
    for (int m = 0; m < kMaxChain && Fetch(block, messageRef, message); ++m, messageRef = message.Next) {
      if (mode == K9_READ_ALL || !(message.Flags & K9_MESSAGE_GONE_MASK)) {
        NoteMessage(group.Type, message.Number);
        if (mode != K9_READ_ALL) ++counts.Of(group.Type);
        continue;
      }
      // A gone message counts against the type it arrived with, whatever
      // group reports it; one never counted is ignored.
      char arrivedAs;
      if (ForgetMessage(message.Number, arrivedAs)) --counts.Of(arrivedAs);
    }
  }
  return counts;
}

void TMail602::NoteMessage(char type, uint32_t number) {
  // A mailbox read again in full lists its messages once more.
  for (auto& known : KnownMessages)
    if (known.second == number) {
      known.first = type;
      return;
    }
  KnownMessages.emplace_back(type, number);
}

bool TMail602::ForgetMessage(uint32_t number, char& type) {
  for (auto it = KnownMessages.begin(); it != KnownMessages.end(); ++it)
    if (it->second == number) {
      type = it->first;
      KnownMessages.erase(it);
      return true;
    }
  return false;
}

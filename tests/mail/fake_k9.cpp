/*
 * Supplies the mail-gateway function table with functions that log one text line per call into the
 * single live FakeK9 and return the results set on it. The file-scope pointer fake is set by the
 * constructor and cleared by the destructor, so only one FakeK9 may exist at a time and no
 * function may run outside its life. BuildBlock lays mailbox, group and message records into one
 * byte vector, chained by offsets from its start; ReadFake and RereadFake hand out pointers into
 * List and Reread. A send can be held on Wake until ReleaseSends or StopFake, and every field a
 * send touches is guarded by Mutex.
 */
#include "fake_k9.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>

namespace {
// Null outside the life of a FakeK9; each function below dereferences it without a check.
FakeK9* fake = nullptr;

// The reference points into the vector's storage, so it must not be kept across an Append, which
// resizes and may move the block; BuildBlock therefore keeps offsets and fetches records again
// after each Append.
template <typename Record>
Record& At(std::vector<uint8_t>& block, size_t offset) {
  return *reinterpret_cast<Record*>(block.data() + offset);
}

// resize zero-fills the new bytes, so any link field not written later stays zero.
template <typename Record>
size_t Append(std::vector<uint8_t>& block) {
  const size_t offset = block.size();
  block.resize(offset + sizeof(Record));
  return offset;
}

// An empty block gives null, which the header documents as no mailbox or no record.
TK9Mailbox* Head(std::vector<uint8_t>& block) {
  return block.empty() ? nullptr : reinterpret_cast<TK9Mailbox*>(block.data());
}

// The calls on the main thread may meet a send on the sending thread.
void Record(const std::string& call) {
  std::lock_guard<std::mutex> hold(fake->Mutex);
  fake->Calls.push_back(call);
}

void SetDebugLevelFake(uint32_t level) { Record("debug " + std::to_string(level)); }
int32_t InitFake(const char* config, const char* user, const char* dir, const char* password) {
  Record(std::string("init ") + config + "|" + user + "|" + dir + "|" + password);
  return fake->InitResult;
}
int32_t QuickFake() {
  Record("quick");
  return fake->QuickResult;
}
// The head is set only on a zero result; any other ReadResult yields null alongside that code.
int32_t ReadFake(TK9Mailbox** head, TK9ReadRequest* request) {
  Record("read " + std::to_string(request->Mode));
  *head = fake->ReadResult == 0 ? Head(fake->List) : nullptr;
  return fake->ReadResult;
}
// The head is set from Reread whatever RereadResult is, and the third argument is ignored.
int32_t RereadFake(TK9Mailbox** current, TK9ReadRequest* request, TK9Mailbox*) {
  Record("reread " + std::to_string(request->Mode));
  *current = Head(fake->Reread);
  return fake->RereadResult;
}
int32_t ConfirmOneFake(TK9Mailbox**) {
  Record("confirm one");
  return 0;
}
int32_t ConfirmAllFake(TK9Mailbox**) {
  Record("confirm all");
  return 0;
}
// The flag is appended with std::to_string of a char, so it is logged as its integer value: the
// character '1' shows as 49, while a flag of 1 shows as 1.
int32_t SendWithId(const char* address, char type, const char* subject, const char* text, char flag,
                   const char* id) {
  std::unique_lock<std::mutex> hold(fake->Mutex);
  fake->Calls.push_back(std::string("send ") + type + "|" + address + "|" + subject + "|" + text + "|" +
                        std::to_string(flag));
  fake->Ids.push_back(id ? id : "");
  // Begun is raised and waiters woken before the wait, so SendsBegun already counts a send that is
  // still hanging.
  ++fake->Begun;
  fake->Wake.notify_all();
  // The wait ends on release, on stop, or after 10 s; once Stopped is set the result is
  // K9_ERR_STOPPED even if the send was also released.
  fake->Wake.wait_for(hold, std::chrono::seconds(10), [] { return !fake->Blocking || fake->Stopped; });
  return fake->Stopped ? K9_ERR_STOPPED : fake->SendResult;
}
int32_t SendFake(const char* address, char type, const char* subject, const char* text, char flag) {
  return SendWithId(address, type, subject, text, flag, nullptr);
}
// Stopped is never cleared here, so every later send returns K9_ERR_STOPPED until a test resets
// it.
void StopFake() {
  std::lock_guard<std::mutex> hold(fake->Mutex);
  fake->Calls.push_back("stop");
  fake->Stopped = true;
  fake->Wake.notify_all();
}
void DeinitFake() { Record("deinit"); }
}  // namespace

// All mailbox records are appended first, so they sit back to back from offset 0; groups and
// messages follow in the order they are walked. With two mailboxes of one group and one message
// each, the mailboxes lie at 0 and sizeof(TK9Mailbox), then the first group, its message, the
// second group and its message.
std::vector<uint8_t> BuildBlock(const std::vector<FakeMailbox>& mailboxes) {
  std::vector<uint8_t> block;
  std::vector<size_t> records;
  for (size_t i = 0; i < mailboxes.size(); ++i) records.push_back(Append<TK9Mailbox>(block));
  for (size_t i = 0; i < mailboxes.size(); ++i) {
    const FakeMailbox& m = mailboxes[i];
    auto& r = At<TK9Mailbox>(block, records[i]);
    // Name and Number are cut to the field size; a string that fills the field gets no terminator,
    // and shorter ones keep the zero fill after them.
    std::memcpy(r.Name, m.Name.data(), std::min(m.Name.size(), sizeof r.Name));
    std::memcpy(r.Number, m.Number.data(), std::min(m.Number.size(), sizeof r.Number));
    r.Status = m.Status;
    // The last mailbox's Next is left as zero.
    if (i + 1 < mailboxes.size()) r.Next = static_cast<K9Ref>(records[i + 1]);
    // groupLinkAt first names the mailbox's FirstGroup field, then each group's Next, so every new
    // group is written into the link of the one before it; messageLinkAt chains the messages the
    // same way.
    size_t groupLinkAt = records[i] + offsetof(TK9Mailbox, FirstGroup);
    for (const FakeGroup& g : m.Groups) {
      const size_t at = Append<TK9MessageGroup>(block);
      std::memcpy(block.data() + groupLinkAt, &at, sizeof(K9Ref));
      auto& group = At<TK9MessageGroup>(block, at);
      group.Type = g.Type;
      group.Count = g.Count;
      groupLinkAt = at + offsetof(TK9MessageGroup, Next);
      size_t messageLinkAt = at + offsetof(TK9MessageGroup, FirstMessage);
      for (const FakeMessage& fm : g.Messages) {
        const size_t mat = Append<TK9Message>(block);
        std::memcpy(block.data() + messageLinkAt, &mat, sizeof(K9Ref));
        auto& message = At<TK9Message>(block, mat);
        message.Flags = fm.Flags;
        message.Number = fm.Number;
        messageLinkAt = mat + offsetof(TK9Message, Next);
      }
    }
  }
  return block;
}

FakeK9::FakeK9() { fake = this; }
// Sends are released before the pointer is cleared so that no thread stays waiting on a condition
// that reads fake.
FakeK9::~FakeK9() {
  ReleaseSends();
  fake = nullptr;
}

// Without withMessageId, PosliStavovouZpravuId keeps whatever TK9Functions holds by default, so
// the code under test has only PosliStavovouZpravu to send with.
TK9Functions FakeK9::Functions(bool withMessageId) {
  TK9Functions f;
  f.NactiZmenyVeSchrance = RereadFake;
  f.PotvrdPreneseniZmenVeSchrance = ConfirmOneFake;
  f.RychlyTestZmenVeSchrankach = QuickFake;
  f.NactiZmenyVeSchrankach = ReadFake;
  f.PotvrdPreneseniZmenVeSchrankach = ConfirmAllFake;
  f.PosliStavovouZpravu = SendFake;
  f.InicializaceK9Komunikace = InitFake;
  f.DeInicializaceK9Komunikace = DeinitFake;
  f.SetDebugLevel = SetDebugLevelFake;
  f.ZastavAkci = StopFake;
  if (withMessageId) f.PosliStavovouZpravuId = SendWithId;
  return f;
}

void FakeK9::BlockSends() {
  std::lock_guard<std::mutex> hold(Mutex);
  Blocking = true;
}

void FakeK9::ReleaseSends() {
  std::lock_guard<std::mutex> hold(Mutex);
  Blocking = false;
  Wake.notify_all();
}

int FakeK9::SendsBegun() const {
  std::lock_guard<std::mutex> hold(Mutex);
  return Begun;
}

std::vector<std::string> FakeK9::MessageIds() const {
  std::lock_guard<std::mutex> hold(Mutex);
  return Ids;
}

// rfind(prefix, 0) == 0 is a starts-with test; for example, "send" counts both sends that ran
// through either sending call.
int FakeK9::Count(const std::string& prefix) const {
  std::lock_guard<std::mutex> hold(Mutex);
  int n = 0;
  for (const auto& call : Calls) n += call.rfind(prefix, 0) == 0;
  return n;
}

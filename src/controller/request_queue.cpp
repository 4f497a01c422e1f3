/*
 * Keeps the requests waiting to go out, and those sent and awaiting a reply. TRequestQueue holds
 * entries in a deque keyed by letter, or by "T" plus the owner for a client's request. Queue
 * appends, QueueFirst puts at the front, and TakeNext takes an own letter after each client
 * request. When 100 entries are queued, MakeRoomFor evicts one and reports an evicted client
 * through OnClientDropped. TPendingRequests stores the transmitted requests under their packet
 * number written out in decimal, and Take removes and returns them.
 */
#include "controller/request_queue.h"

#include <algorithm>
#include <cstring>

#include "platform/system/string_list.h"

namespace {
// These letters are the only ones that may be queued more than once.
bool MayRepeat(char letter) {
  return letter == '#' || letter == 'Y' || letter == 'p' || letter == 's';
}
}  // namespace

// Keys compare regardless of letter case, so 'x' is refused here while 'X' is queued, unlike
// IndexOfLetter, which is exact.
int TRequestQueue::IndexOf(const std::string& key) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (SameTextAscii(entries_[i].Key, key)) return static_cast<int>(i);
  return -1;
}

bool TRequestQueue::Queue(char letter, int owner, const uint8_t* bytes, int length) {
  Entry entry;
  if (letter == 'T') {
    // A client's request longer than a record holds would go out cut short:
    // refuse it rather than send the exchange a mangled request.
    if (!bytes || length <= 0 || length > TRequestRecord::kMaxData) return false;
    // For example, owner 7 gets the key "T7". The client's old request is erased before the
    // capacity check, so a replacement never evicts anything, but it does move to the back of the
    // queue.
    entry.Key = "T" + std::to_string(owner);
    if (int i = IndexOf(entry.Key); i >= 0) entries_.erase(entries_.begin() + i);
    entry.Record = std::make_unique<TRequestRecord>();
    entry.Record->Letter = 'T';
    entry.Record->Command = bytes[0];
    entry.Record->Owner = owner;
    std::memcpy(entry.Record->Data, bytes, static_cast<size_t>(length));
    entry.Record->Length = length;
  } else {
    entry.Key = std::string(1, letter);
    if (!MayRepeat(letter) && IndexOf(entry.Key) >= 0) return false;
    // For letters other than 'T', the owner argument is stored as Value.
    entry.Value = owner;
  }
  if (Count() >= kMaxEntries && !MakeRoomFor(letter == 'T')) return false;
  entries_.push_back(std::move(entry));
  return true;
}

int TRequestQueue::IndexOfLetter(char letter) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].Key.size() == 1 && entries_[i].Key[0] == letter) return static_cast<int>(i);
  return -1;
}

bool TRequestQueue::QueueFirst(char letter) {
  Entry entry;
  entry.Key = std::string(1, letter);
  if (int i = IndexOfLetter(letter); i >= 0) {
    // A letter already queued keeps its Value when moved, and no capacity check is needed since
    // nothing is added.
    entry = std::move(entries_[static_cast<size_t>(i)]);
    entries_.erase(entries_.begin() + i);
  } else if (Count() >= kMaxEntries && !MakeRoomFor(false)) {
    return false;
  }
  entries_.push_front(std::move(entry));
  return true;
}

bool TRequestQueue::HasSameClientRequest(const uint8_t* bytes, int length, int exceptOwner) const {
  for (const auto& e : entries_) {
    const TRequestRecord* r = e.Record.get();
    if (r && r->Owner != exceptOwner && r->Length == length &&
        std::memcmp(r->Data, bytes, static_cast<size_t>(length)) == 0)
      return true;
  }
  return false;
}

void TRequestQueue::RemoveAnsweredClientRequests(
    const std::function<bool(const TRequestRecord&)>& answered) {
  std::erase_if(entries_, [&](const Entry& e) { return e.Record && answered(*e.Record); });
}

int TRequestQueue::FirstIndex(bool client) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if ((entries_[i].Letter() == 'T') == client) return static_cast<int>(i);
  return -1;
}

// The oldest client request is evicted first, even when own letters are older. For example, with
// 99 own letters and one "T" at index 50, the "T" goes. Only a queue with no client request at all
// evicts its head, and only for an own letter.
bool TRequestQueue::MakeRoomFor(bool client) {
  int victim = FirstIndex(true);
  // Nothing but own letters: an own letter may still push out the oldest
  // one, a client's request finds no room.
  if (victim < 0 && client) return false;
  if (victim < 0) victim = 0;
  Entry dropped = std::move(entries_[static_cast<size_t>(victim)]);
  entries_.erase(entries_.begin() + victim);
  if (dropped.Record && OnClientDropped) OnClientDropped(dropped.Record->Owner);
  return true;
}

// The queue must not be empty, because the head is read without a check. For example, [T1, T2, A]
// is taken as T1, then A, then T2.
TRequestQueue::Entry TRequestQueue::TakeNext() {
  int at = 0;
  if (lastWasClient_) {
    int own = FirstIndex(false);
    if (own >= 0) at = own;
  }
  Entry next = std::move(entries_[static_cast<size_t>(at)]);
  entries_.erase(entries_.begin() + at);
  lastWasClient_ = next.Letter() == 'T';
  return next;
}

std::vector<int> TRequestQueue::RemoveClientRequests() {
  std::vector<int> owners;
  // The owners are collected before erasing, since the erase destroys their records.
  for (const auto& e : entries_)
    if (e.Record) owners.push_back(e.Record->Owner);
  std::erase_if(entries_, [](const Entry& e) { return e.Letter() == 'T'; });
  return owners;
}

std::vector<std::string> TRequestQueue::Keys() const {
  std::vector<std::string> keys;
  for (const auto& e : entries_) keys.push_back(e.Key);
  return keys;
}

void TPendingRequests::Store(uint8_t packetNumber, char letter, const uint8_t* bytes, int length,
                             int owner) {
  auto record = std::make_unique<TRequestRecord>();
  // A length that is zero or negative keeps no bytes and sets Command to 0; a length over 512 is
  // cut to 512.
  int kept = std::clamp(length, 0, TRequestRecord::kMaxData);
  record->Letter = letter;
  record->Command = kept > 0 ? bytes[0] : 0;
  record->Owner = owner;
  if (kept > 0) std::memcpy(record->Data, bytes, static_cast<size_t>(kept));
  record->Length = kept;
  std::string key = std::to_string(packetNumber);
  std::erase_if(entries_, [&](const Entry& e) { return e.Key == key; });
  entries_.push_back({key, std::move(record)});
}

std::unique_ptr<TRequestRecord> TPendingRequests::Take(int packetNumber) {
  std::string key = std::to_string(packetNumber);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->Key != key) continue;
    auto record = std::move(it->Record);
    entries_.erase(it);
    return record;
  }
  return nullptr;
}

// The record stays queued, and the pointer remains valid until that number is taken, stored again,
// or cleared.
const TRequestRecord* TPendingRequests::Find(int packetNumber) const {
  const std::string key = std::to_string(packetNumber);
  for (const auto& e : entries_)
    if (e.Key == key) return e.Record.get();
  return nullptr;
}

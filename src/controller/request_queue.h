#pragma once
// The request queue of request letters and the requests awaiting a reply
// under the packet number they were transmitted with.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TRequestRecord {
  static constexpr int kMaxData = 512;
  char Letter = 0;
  uint8_t Command = 0;
  int32_t Owner = 0;
  uint8_t Data[kMaxData] = {};
  int32_t Length = 0;
};

// The agent's own letters are its heartbeat: clients may fill the queue,
// but never push an own letter out, and when both wait they take turns.
class TRequestQueue {
 public:
  static constexpr int kMaxEntries = 100;

  struct Entry {
    std::string Key;
    // The command ring slot for '#', the port record index for 'Y', 0 else.
    int Value = 0;
    // The client's request for 'T'.
    std::unique_ptr<TRequestRecord> Record;
    char Letter() const { return Key.empty() ? '\0' : Key[0]; }
  };

  // Adds a request. For 'T' the bytes are the client's request (1 to 512
  // bytes; anything else is refused) and replace that client's queued one.
  // Other letters, but '#', 'Y', 'p' and 's', are not queued twice (keys
  // compare without regard to letter case). A full queue makes room by
  // dropping its oldest client request (OnClientDropped tells whose); only
  // a queue of nothing but own letters drops its oldest own one. Returns
  // whether it was queued.
  bool Queue(char letter, int owner, const uint8_t* bytes = nullptr, int length = 0);
  // Puts an own letter that cannot wait its turn at the front, moving it
  // there when it is queued already (this letter exactly: 'X' is not 'x').
  // Returns whether it is queued.
  bool QueueFirst(char letter);
  void Clear() { entries_.clear(); }
  // Removes every client request; returns their owners.
  std::vector<int> RemoveClientRequests();
  bool HasClientRequest(int owner) const { return IndexOf("T" + std::to_string(owner)) >= 0; }
  // Whether an own letter is queued, this letter exactly.
  bool Holds(char letter) const { return IndexOfLetter(letter) >= 0; }
  // Whether another client's request of exactly these bytes is queued.
  bool HasSameClientRequest(const uint8_t* bytes, int length, int exceptOwner) const;
  // Offers each queued client request to answered, in order, and removes
  // those it answered (returned true for). answered must not change the
  // queue.
  void RemoveAnsweredClientRequests(const std::function<bool(const TRequestRecord&)>& answered);
  bool Empty() const { return entries_.empty(); }
  int Count() const { return static_cast<int>(entries_.size()); }
  // The entry to transmit next: the head, but after a client's request an
  // own letter that waits goes first. Clients keep their order, and so do
  // own letters.
  Entry TakeNext();
  // A client's request went out without passing the queue.
  void NoteClientTransmitted() { lastWasClient_ = true; }
  // Returns a taken entry to the front.
  void PutBack(Entry entry) { entries_.push_front(std::move(entry)); }
  std::vector<std::string> Keys() const;

  std::function<void(int owner)> OnClientDropped;

 private:
  int IndexOf(const std::string& key) const;
  int IndexOfLetter(char letter) const;
  // Index of the first entry that is (or is not) a client's, or -1.
  int FirstIndex(bool client) const;
  bool MakeRoomFor(bool client);
  std::deque<Entry> entries_;
  bool lastWasClient_ = false;
};

class TPendingRequests {
 public:
  // Remembers a request under a packet number, replacing an older one
  // stored under the same number. Keeps at most 512 bytes.
  void Store(uint8_t packetNumber, char letter, const uint8_t* bytes, int length, int owner);
  // Removes and returns the request stored under the number, or nullptr.
  std::unique_ptr<TRequestRecord> Take(int packetNumber);
  const TRequestRecord* Find(int packetNumber) const;
  int Count() const { return static_cast<int>(entries_.size()); }
  void Clear() { entries_.clear(); }

 private:
  struct Entry {
    std::string Key;
    std::unique_ptr<TRequestRecord> Record;
  };
  std::vector<Entry> entries_;
};

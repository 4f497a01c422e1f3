#pragma once
// The messages the exchange holds for sending, by slot, while the agent
// relays them. A slot has at most one send at a time. A message the mail
// gateway refused stays in its slot and is tried again when the slot comes
// round, with the Message-ID of its first try, but only so often, so that a
// bad address cannot hold a slot for ever. A slot done with waits for its
// clearing write.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class TRelaySlots {
 public:
  static constexpr int kMaxTries = 3;

  // A send runs for the slot, or the slot waits for its clearing write:
  // what the exchange shows there now must not be sent again.
  bool Busy(uint8_t slot) const {
    auto it = bySlot_.find(slot);
    return it != bySlot_.end() && (it->second.Sending || it->second.Clearing);
  }

  // A send of message (its whole text) begins; returns its Message-ID: the
  // one of an earlier refused try of this same message, else newId().
  std::string BeginSend(uint8_t slot, const std::string& message, const std::function<std::string()>& newId) {
    Slot& s = bySlot_[slot];
    if (s.Message != message || s.MessageId.empty()) s = Slot{message, newId(), 0, false, false};
    s.Sending = true;
    return s.MessageId;
  }

  // The send never began (the gateway is closing): the message stays in
  // its slot for the next run.
  void CancelSend(uint8_t slot) { bySlot_[slot].Sending = false; }

  // The send was refused; returns how many times in a row this same
  // message has now been refused.
  int NoteRefusal(uint8_t slot) {
    Slot& s = bySlot_[slot];
    s.Sending = false;
    return ++s.Refusals;
  }

  // The slot is done with (sent, given up, or nothing to send): its
  // clearing write is due.
  void MarkForClearing(uint8_t slot) {
    Slot& s = bySlot_[slot];
    s = Slot{};
    s.Clearing = true;
  }

  // The slots whose clearing write is due, in slot order; they are
  // forgotten.
  std::vector<uint8_t> TakeSlotsToClear() {
    std::vector<uint8_t> due;
    for (auto it = bySlot_.begin(); it != bySlot_.end();) {
      if (!it->second.Clearing) {
        ++it;
        continue;
      }
      due.push_back(it->first);
      it = bySlot_.erase(it);
    }
    return due;
  }

 private:
  struct Slot {
    std::string Message;
    std::string MessageId;
    int Refusals = 0;
    bool Sending = false;
    bool Clearing = false;
  };
  std::map<uint8_t, Slot> bySlot_;
};

#pragma once
// The messages the exchange holds for sending that the mail gateway
// refused, by slot: a refused message stays in its slot and is tried again
// when the slot comes round, but only so often, so that a bad address
// cannot hold a slot for ever.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

class TRefusedMessages {
 public:
  static constexpr int kMaxTries = 3;

  // Notes one more refusal of message in slot; returns how many times in a
  // row this same message has now been refused.
  int NoteRefusal(uint8_t slot, const std::string& message) {
    auto& [held, refusals] = bySlot_[slot];
    if (held != message) {
      held = message;
      refusals = 0;
    }
    return ++refusals;
  }
  void Forget(uint8_t slot) { bySlot_.erase(slot); }

 private:
  std::map<uint8_t, std::pair<std::string, int>> bySlot_;
};

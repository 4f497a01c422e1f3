/*
 * Holds the exchange's mailbox extensions in list order, each with four 8-bit message counters.
 * SetNumbers fills the numbers from digit codes, Find matches a number exactly, and the count
 * setters change only an entry that was found. BuildCountsPayload writes the listed entries'
 * counters after a three-byte header, and PackNumbers writes their numbers, both in list order.
 */
#include "codec/mailbox_table.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "codec/digit_codes.h"

// Positions past the new count keep their old numbers and counters, but Find and the builders look
// only up to count_. A null codes pointer empties the list.
void TMailboxTable::SetNumbers(const uint8_t* codes, int entries) {
  const int count = codes ? std::clamp(entries, 0, kCapacity) : 0;
  for (int i = 0; i < count; ++i) {
    const std::string number = DecodeDigits(codes + 4 * i, 4);
    std::memset(entries_[i].Number, 0, sizeof entries_[i].Number);
    std::memcpy(entries_[i].Number, number.data(), number.size());
  }
  count_ = static_cast<uint8_t>(count);
}

uint8_t TMailboxTable::Find(std::string_view number) const {
  for (int i = 0; i < count_; ++i) {
    if (number == std::string_view(entries_[i].Number)) return static_cast<uint8_t>(i);
  }
  return kNotFound;
}

namespace {
// A telephone shows the count as it is: a count that wrapped would show 255
// waiting messages where none wait.
uint8_t Clamped(int count) { return static_cast<uint8_t>(count < 0 ? 0 : count > 255 ? 255 : count); }
}  // namespace

void TMailboxTable::SetCounts(std::string_view number, int sms, int fax, int voice, int flag) {
  const uint8_t i = Find(number);
  if (i == kNotFound) return;
  TMailboxEntry& e = entries_[i];
  e.Sms = Clamped(sms);
  e.Voice = Clamped(voice);
  e.Fax = Clamped(fax);
  e.Flag = Clamped(flag);
}

void TMailboxTable::AddCounts(std::string_view number, int sms, int fax, int voice, int flag) {
  const uint8_t i = Find(number);
  if (i == kNotFound) return;
  TMailboxEntry& e = entries_[i];
  // The sum is taken in int before clamping, so 250 plus 10 gives 255 and 3 minus 5 gives 0.
  e.Sms = Clamped(e.Sms + sms);
  e.Voice = Clamped(e.Voice + voice);
  e.Fax = Clamped(e.Fax + fax);
  e.Flag = Clamped(e.Flag + flag);
}

void TMailboxTable::ClearCounts() {
  for (TMailboxEntry& e : entries_) e.Sms = e.Voice = e.Fax = e.Flag = 0;
}

int TMailboxTable::BuildCountsPayload(uint8_t* buffer) const {
  int length = 0;
  buffer[length++] = 1;
  buffer[length++] = 17;
  buffer[length++] = 0;
  for (int i = 0; i < count_; ++i) {
    buffer[length++] = entries_[i].Sms;
    buffer[length++] = entries_[i].Voice;
    buffer[length++] = entries_[i].Fax;
    buffer[length++] = entries_[i].Flag;
  }
  return length;
}

void TMailboxTable::PackNumbers(char* out) const {
  for (int i = 0; i < count_; ++i) std::memcpy(out + 4 * i, entries_[i].Number, 4);
}

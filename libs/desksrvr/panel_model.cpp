/*
 * Holds the data the desk panel shows: port rows, the call queue, line numbers, short-number
 * entries, accounting lines, the link state and pending commands. The Set methods take the raw
 * structures from the entry points and decode them. Row creates port rows on demand and numbers
 * them from PortBase, so SetInfo renumbers the existing rows when the base changes. AddCommand
 * stores commands from the panel under a parameter and TakeCommand removes them again. Clear
 * resets everything by assigning a fresh model.
 */
#include "panel_model.h"

#include <algorithm>
#include <cstring>

namespace desk {

namespace {
// A digit code indexes this table; decoding stops at code 0 or any code of 20 or more.
constexpr char kDigits[] = ".1234567890*#FPSABCD";
constexpr int kDigitCount = sizeof(kDigits) - 1;
constexpr uint16_t kNoEntry = 0xFFFF;

// One short-number entry at offset: [1 + name length][name][1 + digits][codes].
bool ReadEntry(const unsigned char* mem, size_t at, ShortEntry& entry) {
  // Each length byte counts itself, so a name length of 1 is an empty name; every read stays
  // within DESK_SHORTMEM_SIZE.
  if (at + 1 >= DESK_SHORTMEM_SIZE) return false;
  const size_t nameLength = mem[at];
  if (nameLength < 1 || at + nameLength >= DESK_SHORTMEM_SIZE) return false;
  const size_t numberLength = mem[at + nameLength];
  if (numberLength < 1 || at + nameLength + numberLength > DESK_SHORTMEM_SIZE) return false;
  entry.Name.assign(reinterpret_cast<const char*>(mem + at + 1), nameLength - 1);
  // E.g. at 10 with name length 5 and number length 3: the name is bytes 11 to 14, the codes 16 to
  // 17, and Raw covers 10 to 17.
  entry.Number = DecodeDigitCodes(mem + at + nameLength + 1, static_cast<int>(numberLength - 1));
  entry.Raw.assign(mem + at, mem + at + nameLength + numberLength);
  // An entry whose digits decode to nothing is skipped.
  return !entry.Number.empty();
}
}  // namespace

std::string DecodeDigitCodes(const uint8_t* codes, int count) {
  std::string text;
  for (int i = 0; i < count && codes[i] != 0 && codes[i] < kDigitCount; ++i) text += kDigits[codes[i]];
  return text;
}

void PanelModel::SetInfo(const TInfo& info) {
  const int oldBase = PortBase();
  info_ = info;
  // Rows keep their index; only their numbers shift by the change of base.
  for (auto& row : ports_) row.Number += PortBase() - oldBase;
}

void PanelModel::SetPortStruct(const TPortStruct& ports) {
  // Byte 0: the number of ports (the simulated exchange's layout).
  structPorts_ = ports.Bytes[0];
  // Creating the last row also creates every row before it.
  if (structPorts_ > 0 && ports_.size() < static_cast<size_t>(structPorts_)) Row(structPorts_ - 1);
}

PortRow& PanelModel::Row(int index) {
  while (ports_.size() <= static_cast<size_t>(index)) {
    PortRow row;
    // New rows are numbered by index from the current base.
    row.Number = static_cast<int>(ports_.size()) + PortBase();
    ports_.push_back(row);
  }
  return ports_[index];
}

void PanelModel::SetStates(int count, const TStavLinek* states, int64_t nowMs) {
  anyData_ = true;
  lastDataMs_ = nowMs;
  for (int i = 0; i < count; ++i) {
    PortRow& row = Row(i);
    if (row.State != states[i].State) {
      row.SinceMs = nowMs;
      // On a state change the caller is kept only for states 8 and 2.
      if (states[i].State != 8 && states[i].State != 2) row.Caller.clear();
    }
    row.State = states[i].State;
    row.Flags = states[i].Flags;
    // Without the CLIP flag the caller is cleared, except in state 2.
    if (!(row.Flags & DESK_FLAG_CLIP) && row.State != 2) row.Caller.clear();
  }
}

void PanelModel::SetClip(int port, const char* clip) {
  const int index = port - PortBase();
  // Ports more than 255 above the base, or below it, are ignored.
  if (index < 0 || index > 255) return;
  // The simulated exchange sends the caller's number in digit codes.
  const auto* codes = reinterpret_cast<const uint8_t*>(clip);
  Row(index).Caller = DecodeDigitCodes(codes, static_cast<int>(std::strlen(clip)));
}

void PanelModel::SetFront(int portBase, const TFront& front) {
  // Count, then per call its port index and whether caller data are set.
  queue_.clear();
  // The count is capped by what the structure holds: two bytes per call after the count byte.
  const int count = std::min<int>(front.Bytes[0], (DESK_FRONT_SIZE - 1) / 2);
  for (int i = 0; i < count; ++i)
    queue_.push_back({front.Bytes[1 + 2 * i] + portBase, front.Bytes[2 + 2 * i] != 0});
}

void PanelModel::SetLines(int count, const char* numbers) {
  lines_.clear();
  for (int i = 0; i < count; ++i) {
    // Each line number takes a fixed 4-byte slot that need not be terminated.
    const char* entry = numbers + 4 * i;
    lines_.emplace_back(entry, strnlen(entry, 4));
  }
}

void PanelModel::SetShorts(const unsigned char* shortMem,
                           const unsigned short (*personal)[DESK_PERSONAL_POINTERS]) {
  shorts_.clear();
  // The pointers are big-endian as the exchange sent them: read them bytewise.
  const auto* bytes = reinterpret_cast<const uint8_t*>(personal);
  for (int r = 0; r < DESK_PERSONAL_RECORDS; ++r) {
    for (int k = 0; k < DESK_PERSONAL_POINTERS; ++k) {
      const uint8_t* p = bytes + 2 * (r * DESK_PERSONAL_POINTERS + k);
      // E.g. bytes 0x01 0x2C give pointer 300 whatever the host's byte order.
      const uint16_t pointer = static_cast<uint16_t>(p[0] << 8 | p[1]);
      ShortEntry entry;
      // 0xFFFF marks an empty slot; entries failing the bounds checks are skipped too.
      if (pointer != kNoEntry && ReadEntry(shortMem, pointer, entry)) shorts_.push_back(entry);
    }
  }
}

void PanelModel::AddAccLine(const std::string& text) {
  accLines_.push_front(text);
  // Newest first; beyond kKeptAccLines the oldest line is dropped.
  if (accLines_.size() > kKeptAccLines) accLines_.pop_back();
}

void PanelModel::Clear() { *this = PanelModel(); }

void PanelModel::SetLink(bool up, int64_t nowMs) {
  if (up == linkUp_) return;
  linkUp_ = up;
  // Only going down records a time; if no states were ever received, it also stands as the last
  // data time.
  if (up) return;
  downAtMs_ = nowMs;
  if (!anyData_) lastDataMs_ = nowMs;
}

int PanelModel::IndexOfPort(int number) const {
  const int index = number - PortBase();
  return index >= 0 && static_cast<size_t>(index) < ports_.size() ? index : -1;
}

int PanelModel::AddCommand(const TStates& command) {
  const int parameter = nextParameter_++;
  if (nextParameter_ <= 0) nextParameter_ = 1;
  commands_[parameter] = command;
  while (commands_.size() > kKeptCommands) commands_.erase(commands_.begin());
  return parameter;
}

TStates PanelModel::TakeCommand(int parameter) {
  TStates command{};
  command.Command = 255;
  if (auto it = commands_.find(parameter); it != commands_.end()) {
    command = it->second;
    // Erased once taken, so each command can be fetched only once.
    commands_.erase(it);
  }
  return command;
}

TStates MakeCommand(uint8_t code, int port) {
  TStates command{};
  command.Command = code;
  command.Port = static_cast<uint8_t>(port);
  return command;
}

TStates MakeDial(int port, const std::string& number) {
  TStates command = MakeCommand(4, port);
  // The number is cut at the size of Data and has no terminator when it fills it; shorter numbers
  // leave zeros behind.
  std::memcpy(command.Data, number.data(), std::min(number.size(), sizeof command.Data));
  return command;
}

TStates MakeIndexed(uint8_t code, int port, int index) {
  TStates command = MakeCommand(code, port);
  command.Data[0] = static_cast<uint8_t>(index);
  return command;
}

TStates MakeShort(int port, const ShortEntry& entry) {
  // The entry's two fields as the short-number memory holds them.
  TStates command = MakeCommand(6, port);
  // Param1 repeats the port number.
  command.Param1 = static_cast<uint8_t>(port);
  // Raw is copied only up to the size of Data.
  std::memcpy(command.Data, entry.Raw.data(), std::min(entry.Raw.size(), sizeof command.Data));
  return command;
}

}  // namespace desk

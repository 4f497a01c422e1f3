/*
 * Turns each request frame into its answer frame against the shared ExchangeModel. Answer
 * dispatches on the command byte: structure reads and writes go through ReadStructure and
 * WriteStructure, record commands build their answers from model state, and call-control commands
 * are checked, remembered and applied through ApplyCallCommand. Every answer begins with a status
 * byte. Failures carry only that byte, while structure answers echo the structure and index before
 * the data.
 */
#include "request_handler.h"

#include <algorithm>

#include "call_control.h"
#include "digit_codes.h"

namespace exchange {

namespace {

std::vector<uint8_t> StatusOnly(uint8_t status) { return {status}; }

// Builds an OK structure answer: the status, the structure and index each cut to one byte, then
// count data bytes.
std::vector<uint8_t> StructureAnswer(int structure, int index, const uint8_t* data, size_t count) {
  std::vector<uint8_t> answer{kStatusOk, static_cast<uint8_t>(structure),
                              static_cast<uint8_t>(index)};
  answer.insert(answer.end(), data, data + count);
  return answer;
}

std::vector<uint8_t> StructureAnswer(int structure, int index, const std::vector<uint8_t>& data) {
  return StructureAnswer(structure, index, data.data(), data.size());
}

template <size_t N>
std::vector<uint8_t> WithStatus(const std::array<uint8_t, N>& record) {
  std::vector<uint8_t> answer{kStatusOk};
  answer.insert(answer.end(), record.begin(), record.end());
  return answer;
}

bool AllZero(const uint8_t* data, int count) {
  return std::all_of(data, data + count, [](uint8_t b) { return b == 0; });
}

uint8_t Clamp8(size_t value) { return static_cast<uint8_t>(std::min<size_t>(value, 255)); }

}  // namespace

std::vector<uint8_t> RequestHandler::Answer(const std::vector<uint8_t>& request, int64_t nowMs) {
  // An empty frame has no command byte and gets the unknown-command status.
  if (request.empty()) return StatusOnly(kStatusUnknownCommand);
  switch (request[0]) {
    case kCmdReadStructure:
    case kCmdWriteStructure:
      // Both structure commands need command, structure and index bytes; for a write, the bytes
      // after the third are the data, so count may be 0.
      if (request.size() < 3) return StatusOnly(kStatusBadLength);
      if (request[0] == kCmdReadStructure) return ReadStructure(request[1], request[2]);
      return WriteStructure(request[1], request[2], request.data() + 3,
                            static_cast<int>(request.size()) - 3);
    case kCmdInfo: {
      auto info = model_.Info;
      // Byte 3 always carries the current Personal count, whatever the scenario stored there.
      info[3] = static_cast<uint8_t>(model_.Personal.size());
      return WithStatus(info);
    }
    case kCmdConfig:
      return WithStatus(model_.Config);
    case kCmdSwRecord:
      return SwRecord(nowMs);
    case kCmdQueue:
      return QueueRecord();
    case kCmdBillingNext:
    case kCmdBillingAgain:
      return Billing(request[0] == kCmdBillingNext);
    case kCmdCallControl:
    case kCmdTakeFromQueue:
    case kCmdShortNumber:
    case kCmdTakeFromHold:
      return CallControl(request, nowMs);
    default:
      return StatusOnly(kStatusUnknownCommand);
  }
}

std::vector<uint8_t> RequestHandler::ReadStructure(int structure, int index) const {
  switch (structure) {
    case kStructSlots: {
      // An empty slot answers a single zero kind byte rather than a no-such-record status.
      if (index >= kSlotCount) return StatusOnly(kStatusNoSuchRecord);
      if (model_.SlotEmpty(index)) return StructureAnswer(structure, index, {0});
      return StructureAnswer(structure, index, model_.Slots[index]);
    }
    case kStructMailboxes: {
      if (index != 0) return StatusOnly(kStatusNoSuchRecord);
      std::vector<uint8_t> data;
      for (const auto& number : model_.Mailboxes) {
        // A number that EncodeNumber rejects becomes four zero codes; longer code lists are cut
        // and shorter ones padded, so each mailbox takes exactly four bytes.
        auto codes = EncodeNumber(number).value_or(std::vector<uint8_t>{});
        codes.resize(kMailboxDigits, 0);
        data.insert(data.end(), codes.begin(), codes.end());
      }
      return StructureAnswer(structure, index, data);
    }
    case kStructMailboxCounts:
      if (index != 0) return StatusOnly(kStatusNoSuchRecord);
      return StructureAnswer(structure, index, model_.MailboxCounts);
    case kStructPortStates: {
      if (index != 0) return StatusOnly(kStatusNoSuchRecord);
      std::vector<uint8_t> data;
      // Four bytes per port in port order (state, Aux1, Aux2, Flags); for example, three ports
      // give 12 data bytes.
      for (const auto& port : model_.Ports)
        data.insert(data.end(), {port.State, port.Aux1, port.Aux2, port.Flags});
      return StructureAnswer(structure, index, data);
    }
    case kStructShortMem:
      if (index >= kShortBlockCount) return StatusOnly(kStatusNoSuchRecord);
      return StructureAnswer(structure, index, model_.ShortMem.data() + index * kShortBlockSize,
                             kShortBlockSize);
    case kStructPersonal:
      if (index >= static_cast<int>(model_.Personal.size())) return StatusOnly(kStatusNoSuchRecord);
      return StructureAnswer(structure, index, model_.Personal[index].data(), kPersonalSize);
    case kStructPortStruct:
      if (index != 0) return StatusOnly(kStatusNoSuchRecord);
      return StructureAnswer(structure, index, model_.PortStruct.data(), kPortStructSize);
    case kStructClip: {
      // The agent counts the index from the port base of the information
      // record (byte 2), as the port numbers of the call-control library do.
      const int portIndex = index + model_.Info[2];
      // Only the upper bound needs checking, since both bytes are non-negative; for example, with
      // base 2 and 4 ports, index 1 reads port 3 and index 2 answers no-such-record.
      if (portIndex >= static_cast<int>(model_.Ports.size())) return StatusOnly(kStatusNoSuchRecord);
      const Port& port = model_.Ports[portIndex];
      // Eight bytes of port record (state, aux, flags, then zeros), then the
      // caller's number as digit codes ended by 0.
      std::vector<uint8_t> data{port.State, port.Aux1, port.Aux2, port.Flags, 0, 0, 0, 0};
      // The caller's number is added only while the caller-data flag is set; in either case the
      // data end with a 0 byte.
      if (port.Flags & kFlagCallerData) {
        auto codes = EncodeNumber(port.Caller).value_or(std::vector<uint8_t>{});
        data.insert(data.end(), codes.begin(), codes.end());
      }
      data.push_back(0);
      return StructureAnswer(structure, index, data);
    }
    default: {
      // Structures with no meaning here answer whatever was last written under the same structure
      // and index, or no-such-record if nothing was.
      auto found = model_.OtherStructures.find({structure, index});
      if (found == model_.OtherStructures.end()) return StatusOnly(kStatusNoSuchRecord);
      return StructureAnswer(structure, index, found->second);
    }
  }
}

std::vector<uint8_t> RequestHandler::WriteStructure(int structure, int index, const uint8_t* data,
                                                    int count) {
  switch (structure) {
    case kStructSlots: {
      if (index >= kSlotCount) return StatusOnly(kStatusNoSuchRecord);
      if (count > kSlotSize) return StatusOnly(kStatusBadLength);
      auto& slot = model_.Slots[index];
      // A zero first byte means kind 0, so that write empties the slot; otherwise trailing zero
      // padding is stripped before storing.
      if (count == 0 || AllZero(data, count) || data[0] == 0) {
        slot.clear();  // the agent's clearing write: the slot is free again
      } else {
        slot.assign(data, data + count);
        while (!slot.empty() && slot.back() == 0) slot.pop_back();
      }
      return StatusOnly(kStatusOk);
    }
    case kStructMailboxes: {
      if (index != 0) return StatusOnly(kStatusNoSuchRecord);
      // Each mailbox takes four digit codes, so 12 bytes give three mailboxes; the whole list is
      // replaced, not merged.
      if (count % kMailboxDigits != 0 || count / kMailboxDigits > kMaxMailboxes)
        return StatusOnly(kStatusBadLength);
      std::vector<std::string> numbers;
      for (int i = 0; i < count; i += kMailboxDigits)
        numbers.push_back(DecodeNumber(data + i, kMailboxDigits));
      model_.Mailboxes = std::move(numbers);
      return StatusOnly(kStatusOk);
    }
    case kStructMailboxCounts:
      if (index != 0) return StatusOnly(kStatusNoSuchRecord);
      // Four bytes per mailbox, for no more mailboxes than are currently defined; the write
      // replaces all previous counts.
      if (count % 4 != 0 || count / 4 > static_cast<int>(model_.Mailboxes.size()))
        return StatusOnly(kStatusBadLength);
      model_.MailboxCounts.assign(data, data + count);
      return StatusOnly(kStatusOk);
    case kStructPortStates:
    case kStructClip:
      return StatusOnly(kStatusReadOnly);
    case kStructShortMem:
      if (index >= kShortBlockCount) return StatusOnly(kStatusNoSuchRecord);
      if (count > kShortBlockSize) return StatusOnly(kStatusBadLength);
      // A short write overwrites only the first count bytes of the block and leaves the rest as
      // they were; the same holds for Personal and PortStruct below.
      std::copy(data, data + count, model_.ShortMem.begin() + index * kShortBlockSize);
      return StatusOnly(kStatusOk);
    case kStructPersonal:
      if (index >= static_cast<int>(model_.Personal.size())) return StatusOnly(kStatusNoSuchRecord);
      if (count > kPersonalSize) return StatusOnly(kStatusBadLength);
      std::copy(data, data + count, model_.Personal[index].begin());
      return StatusOnly(kStatusOk);
    case kStructPortStruct:
      if (index != 0) return StatusOnly(kStatusNoSuchRecord);
      if (count > kPortStructSize) return StatusOnly(kStatusBadLength);
      std::copy(data, data + count, model_.PortStruct.begin());
      return StatusOnly(kStatusOk);
    default:
      // Any other structure and index accept data of any length, kept for later reads.
      model_.OtherStructures[{structure, index}].assign(data, data + count);
      return StatusOnly(kStatusOk);
  }
}

std::vector<uint8_t> RequestHandler::SwRecord(int64_t nowMs) const {
  size_t busy = 0, ringing = 0;
  for (const auto& port : model_.Ports) {
    if (port.State == kPortRinging) ++ringing;
    // Busy counts every non-idle port, ringing ones included; counts above 255 are sent as 255.
    if (port.State != kPortIdle) ++busy;
  }
  const CivilTime t = clock_.At(nowMs);
  // Twelve bytes: the status, then ports, busy and ringing counts, the time of day, the date with
  // a two-digit year, the waiting billing records, and a trailing zero.
  return {kStatusOk,
          Clamp8(model_.Ports.size()),
          Clamp8(busy),
          Clamp8(ringing),
          static_cast<uint8_t>(t.Hour),
          static_cast<uint8_t>(t.Minute),
          static_cast<uint8_t>(t.Second),
          static_cast<uint8_t>(t.Day),
          static_cast<uint8_t>(t.Month),
          static_cast<uint8_t>(t.Year % 100),
          Clamp8(model_.Billing.Waiting()),
          0};
}

std::vector<uint8_t> RequestHandler::QueueRecord() const {
  // Count of waiting calls, then per call its port index and whether it
  // carries caller data.
  std::vector<uint8_t> answer{kStatusOk, 0};
  // Ringing ports are listed in port order, the same order QueuedCall uses for command 34's queue
  // position.
  for (size_t i = 0; i < model_.Ports.size(); ++i) {
    const Port& port = model_.Ports[i];
    if (port.State != kPortRinging) continue;
    ++answer[1];
    answer.push_back(static_cast<uint8_t>(i));
    // The second byte is 1 when caller data are set and 0 otherwise.
    answer.push_back(port.Flags & kFlagCallerData);
  }
  return answer;
}

std::vector<uint8_t> RequestHandler::CallControl(const std::vector<uint8_t>& request,
                                                 int64_t nowMs) {
  // Checked before the model is touched: a short frame, or a port byte past the last port, is
  // rejected and neither remembered nor applied; command 36 skips the port check.
  if (request.size() < 3) return StatusOnly(kStatusBadLength);
  // Command 36 addresses a short number, the others a port.
  if (request[0] != kCmdShortNumber && request[1] >= model_.Ports.size())
    return StatusOnly(kStatusNoSuchRecord);
  // Accepted commands are remembered with their time before being applied, and answered OK even
  // when they change nothing.
  model_.RememberCallCommand(nowMs, request);
  ApplyCallCommand(model_, request);
  return StatusOnly(kStatusOk);
}

std::vector<uint8_t> RequestHandler::Billing(bool next) {
  auto record = next ? model_.Billing.DeliverNext() : model_.Billing.DeliverAgain();
  std::vector<uint8_t> answer;
  // An absent record still answers OK, with the status byte alone.
  answer.reserve(1 + (record ? record->size() : 0));
  answer.push_back(kStatusOk);
  if (record) answer.insert(answer.end(), record->begin(), record->end());
  return answer;
}

}  // namespace exchange

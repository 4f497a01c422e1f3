/*
 * Simulates the exchange end of the serial link: bytes arrive through Receive, are framed by
 * receiver_, answered by handler_, and queued for TakeOutput. Time passes only through Advance,
 * which moves nowMs_, drives the traffic generator and releases answers held back by the delay
 * fault. Between the request and the output queue, the faults_ settings can silence answers,
 * replace them with an error status, change the packet number, corrupt the last byte, prepend
 * stray bytes or delay them. Control runs text commands that edit model_ directly, falling back to
 * the fault commands.
 */
#include "simulated_exchange.h"

#include <algorithm>
#include <cstdio>

#include "digit_codes.h"
#include "platform/system/ini_file.h"

namespace exchange {

namespace {

constexpr char kHelp[] =
    "ok commands: silence on|off, wrong-number on|off, bad-crc on|off, stray on|off, "
    "delay MS, error COMMAND[/STRUCTURE] STATUS|off, error clear, faults off, status, "
    "bill TEXT, slot N KIND ADDRESS|SUBJECT|TEXT, slot N clear, "
    "port N STATE [FLAGS [CALLER]], traffic on|off, calls, calls clear, summary, help";

// Accepts 0 to limit − 1, so a limit of 4 allows the indexes 0 to 3.
bool ParseIndex(const std::string& word, int limit, int& value) {
  return ParseInteger(word, value) && value >= 0 && value < limit;
}

// Returns "" when first is at or beyond the end of words.
std::string JoinFrom(const std::vector<std::string>& words, size_t first) {
  std::string text;
  for (size_t i = first; i < words.size(); ++i) text += (i > first ? " " : "") + words[i];
  return text;
}

}  // namespace

std::string HexBytes(const uint8_t* data, size_t count) {
  std::string text;
  char byte[4];
  for (size_t i = 0; i < count; ++i) {
    // Gives two upper-case hex digits per byte, separated by one blank, such as "01 AB FF". The
    // buffer holds " XX" plus its terminator.
    std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", data[i]);
    text += byte;
  }
  return text;
}

void CorruptLastFrameByte(std::vector<uint8_t>& frame) {
  if (frame.empty()) return;
  if (frame.back() == kFrameMark) {
    // A doubled 0xEE is one byte on the line: replace the pair.
    frame.resize(frame.size() - 2);
    frame.push_back(0x11);
    return;
  }
  // Flipping all bits always changes the byte. If the result equals kFrameMark, it is doubled so
  // the line still carries a single data byte.
  frame.back() ^= 0xFF;
  if (frame.back() == kFrameMark) frame.push_back(kFrameMark);
}

const std::vector<uint8_t>& StrayBytes() {
  // 0xE0 cuts the agent's wait short; none of them may start a frame.
  static const std::vector<uint8_t> bytes{0x00, 0xE0, 0x55, 0x23, 0xE0};
  return bytes;
}

SimulatedExchange::SimulatedExchange(Scenario scenario)
    : model_(std::move(scenario.Model)),
      clock_(scenario.ClockStart),
      handler_(model_, clock_),
      traffic_(model_, clock_, scenario.Traffic) {
  // The callbacks capture this, so the object must stay where it was built; a copy would still
  // call back into the original.
  receiver_.MaxPacketSize = kMaxRequestPayload;
  receiver_.OnPacket = [this](int count, const uint8_t* data) { OnFrame(count, data); };
  receiver_.OnStray = [this](uint8_t b) { Trace("RX stray byte " + HexBytes(&b, 1)); };
}

void SimulatedExchange::Receive(const uint8_t* data, size_t count) {
  // Feeds one byte at a time, so a frame may arrive spread over several calls.
  for (size_t i = 0; i < count; ++i) receiver_.Process(data[i]);
}

std::vector<uint8_t> SimulatedExchange::TakeOutput() { return output_.Take(nowMs_); }

void SimulatedExchange::Advance(int64_t ms) {
  // A zero or negative ms leaves the clock alone but still runs traffic and releases due answers,
  // so Advance(0) flushes whatever is already due.
  if (ms > 0) nowMs_ += ms;
  traffic_.AdvanceTo(nowMs_);
  // delayed_ is ordered by due time, so the loop stops at the first answer not yet due.
  while (!delayed_.empty() && delayed_.begin()->first <= nowMs_) {
    Emit(std::move(delayed_.begin()->second));
    delayed_.erase(delayed_.begin());
  }
}

// A negative value from output_ means it holds nothing. Output due in 30 ms with a delayed answer
// due in 10 gives 10, and an overdue delayed answer gives 0.
int64_t SimulatedExchange::MsUntilNextAnswer() const {
  int64_t next = output_.MsUntilNext(nowMs_);
  if (!delayed_.empty()) {
    const int64_t due = std::max<int64_t>(0, delayed_.begin()->first - nowMs_);
    next = next < 0 ? due : std::min(next, due);
  }
  return next;
}

void SimulatedExchange::OnFrame(int count, const uint8_t* data) {
  if (count < 1) {
    Trace("RX frame without packet number ignored");
    return;
  }
  ++framesReceived_;
  // The first payload byte is the packet number and the rest is the request.
  const uint8_t number = data[0];
  std::vector<uint8_t> request(data + 1, data + count);
  Trace("RX #" + std::to_string(number) + " [" + std::to_string(request.size()) + "] " +
        HexBytes(request.data(), request.size()));
  // Silence answers nothing and leaves last_ unchanged. The frame is counted as received but not
  // as answered.
  if (faults_.Silent) {
    Trace("silence: no answer");
    return;
  }
  Send(number, AnswerFor(number, request));
}

std::vector<uint8_t> SimulatedExchange::AnswerFor(uint8_t number,
                                                  const std::vector<uint8_t>& request) {
  // The agent repeats a frame whose answer it did not get; acting on it
  // again would, for command 4, take a record the agent never saw.
  if (repeatRule_ && last_.Valid && last_.Number == number && last_.Request == request) {
    Trace("repeated frame: same answer again");
    return last_.Answer;
  }
  std::vector<uint8_t> answer;
  if (auto status = faults_.ErrorFor(request)) {
    Trace("error fault: status " + std::to_string(*status));
    // An error fault answer is the bare status byte, and the handler never sees the request.
    answer = {*status};
  } else {
    answer = handler_.Answer(request, nowMs_);
  }
  // Fault answers are remembered too, so a repeat gets the same fault answer even after the fault
  // is cleared.
  last_ = {true, number, request, answer};
  return answer;
}

void SimulatedExchange::Send(uint8_t number, const std::vector<uint8_t>& answer) {
  ++framesAnswered_;
  // As a uint8_t, packet number 255 plus one wraps to 0.
  const uint8_t sentNumber = faults_.WrongNumber ? static_cast<uint8_t>(number + 1) : number;
  std::vector<uint8_t> bytes;
  if (faults_.StrayBytes) bytes = StrayBytes();
  auto frame = EncodeFrame(sentNumber, answer.data(), static_cast<int>(answer.size()));
  // The CRC corruption is applied to the encoded frame, after the bytes have been escaped.
  if (faults_.BadCrc) CorruptLastFrameByte(frame);
  bytes.insert(bytes.end(), frame.begin(), frame.end());

  std::string note;
  if (faults_.WrongNumber) note += " (wrong number)";
  if (faults_.BadCrc) note += " (bad CRC)";
  if (faults_.StrayBytes) note += " (after stray bytes)";
  if (faults_.DelayMs > 0) note += " (delayed " + std::to_string(faults_.DelayMs) + " ms)";
  // Logs the intended answer bytes, not the corrupted line bytes, with the number that is actually
  // sent.
  Trace("TX #" + std::to_string(sentNumber) + " [" + std::to_string(answer.size()) + "] " +
        HexBytes(answer.data(), answer.size()) + note);

  // The delay applies to the stray bytes and the frame together. framesAnswered_ has already been
  // counted, even though these bytes appear only once Advance reaches their due time.
  if (faults_.DelayMs > 0)
    delayed_.emplace(nowMs_ + faults_.DelayMs, std::move(bytes));
  else
    Emit(std::move(bytes));
}

void SimulatedExchange::Emit(std::vector<uint8_t> bytes) { output_.Queue(bytes, nowMs_); }

void SimulatedExchange::Trace(const std::string& line) {
  if (OnTrace) OnTrace(nowMs_, line);
}

std::string SimulatedExchange::Control(const std::string& line) {
  const auto words = SplitWords(line);
  if (words.empty()) return "error: empty command (try help)";
  // help returns at once and is the one command that is not traced.
  if (words[0] == "help") return kHelp;
  std::string reply = ContentCommand(words);
  // Content commands are tried first, so a fault command can never share a name with one of them.
  if (reply.empty()) reply = ApplyFaultCommand(faults_, words);
  Trace("control: " + line + " -> " + reply);
  return reply;
}

// Commands that change what the exchange holds; "" for any other command.
std::string SimulatedExchange::ContentCommand(const std::vector<std::string>& words) {
  const std::string& name = words[0];
  if (name == "bill") {
    if (!model_.Billing.Add(JoinFrom(words, 1))) return "error: use: bill TEXT";
    return "ok " + std::to_string(model_.Billing.Waiting()) + " billing records waiting";
  }
  if (name == "slot") {
    int slot = 0;
    if (words.size() < 3 || !ParseIndex(words[1], kSlotCount, slot))
      return "error: use: slot 0..3 KIND ADDRESS|SUBJECT|TEXT, or slot 0..3 clear";
    if (words[2] == "clear") {
      model_.SetSlot(slot, 0, "", "", "");
      return "ok slot " + words[1] + " empty";
    }
    // The kind must be a single character other than '0'; clearing uses the kind 0.
    if (words[2].size() != 1 || words[2][0] == '0')
      return "error: the kind is one character (F, I, L, Q, V, Z)";
    const std::string message = JoinFrom(words, 3);
    const auto bar1 = message.find('|');
    // Splits only at the first two bars, so the text part may itself contain '|': "a|b|c|d" gives
    // the text "c|d".
    const auto bar2 = bar1 == std::string::npos ? bar1 : message.find('|', bar1 + 1);
    if (bar2 == std::string::npos) return "error: the message is ADDRESS|SUBJECT|TEXT";
    model_.SetSlot(slot, words[2][0], message.substr(0, bar1),
                   message.substr(bar1 + 1, bar2 - bar1 - 1), message.substr(bar2 + 1));
    return "ok slot " + words[1] + " holds a message";
  }
  if (name == "port") {
    int port = 0, state = 0, flags = 0;
    if (words.size() < 3 || words.size() > 5 ||
        !ParseIndex(words[1], static_cast<int>(model_.Ports.size()), port) ||
        !ParseIndex(words[2], 256, state) ||
        (words.size() >= 4 && !ParseIndex(words[3], 256, flags)))
      return "error: use: port INDEX STATE [FLAGS [CALLER]] (index below " +
             std::to_string(model_.Ports.size()) + ", state and flags 0..255)";
    if (words.size() == 5 && !EncodeNumber(words[4]))
      return "error: the caller's number may hold only 0-9 * # F P S A B C D";
    Port& target = model_.Ports[port];
    target.State = static_cast<uint8_t>(state);
    // Omitted flags become 0 and an omitted caller becomes empty, rather than keeping the port's
    // earlier values.
    target.Flags = static_cast<uint8_t>(flags);
    target.Caller = words.size() == 5 ? words[4] : "";
    return "ok port " + words[1] + " state " + words[2];
  }
  if (name == "traffic") {
    bool on = words.size() == 2 && words[1] == "on";
    if (words.size() != 2 || (!on && words[1] != "off")) return "error: use: traffic on|off";
    traffic_.SetEnabled(on, nowMs_);
    return std::string("ok traffic ") + (on ? "on" : "off");
  }
  if (name == "calls") return CallsCommand(words);
  if (name == "summary") {
    size_t busy = 0;
    for (const auto& p : model_.Ports) busy += p.State != kPortIdle;
    return "ok " + std::to_string(model_.Ports.size()) + " ports (" + std::to_string(busy) +
           " busy), " + std::to_string(model_.Billing.Waiting()) + " billing records waiting, " +
           std::to_string(model_.Billing.Taken()) + " taken, " +
           std::to_string(framesReceived_) + " frames received, mailbox counts [" +
           HexBytes(model_.MailboxCounts.data(), model_.MailboxCounts.size()) + "]";
  }
  return "";
}

// The call-control commands received last, oldest first, in hex.
std::string SimulatedExchange::CallsCommand(const std::vector<std::string>& words) {
  constexpr size_t kShown = 8;
  if (words.size() == 2 && words[1] == "clear") {
    model_.CallCommands.clear();
    return "ok no call commands";
  }
  if (words.size() != 1) return "error: use: calls, or calls clear";
  const auto& all = model_.CallCommands;
  std::string reply = "ok " + std::to_string(all.size()) + " call commands";
  // Shows at most the last kShown commands: with 11 stored, it starts at index 3.
  for (size_t i = all.size() > kShown ? all.size() - kShown : 0; i < all.size(); ++i)
    reply += " [" + HexBytes(all[i].Payload.data(), all[i].Payload.size()) + "]";
  return reply;
}

}  // namespace exchange

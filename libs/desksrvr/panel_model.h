#pragma once
// What the operator panel knows, kept from the agent's calls, and the
// command records it hands back. Plain C++: with no display the library
// keeps only this.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "vesta/desksrvr.h"

namespace desk {

struct PortRow {
  int Number = 0;          // index + port base
  uint8_t State = 0;
  uint8_t Flags = 0;
  std::string Caller;
  int64_t SinceMs = 0;     // when the state last changed
};

struct QueuedCall {
  int Port = 0;            // port number (index + port base)
  bool HasCaller = false;
};

struct ShortEntry {
  std::string Name;
  std::string Number;
  std::vector<uint8_t> Raw;   // both fields with their length bytes
};

// Digit codes as the exchange sends numbers.
std::string DecodeDigitCodes(const uint8_t* codes, int count);

class PanelModel {
 public:
  static constexpr size_t kKeptAccLines = 50;
  static constexpr size_t kKeptCommands = 64;

  void SetInfo(const TInfo& info);
  int PortBase() const { return info_.Bytes[2]; }
  void SetPortStruct(const TPortStruct& ports);
  // nowMs: the library's clock, for how long each state has lasted.
  void SetStates(int count, const TStavLinek* states, int64_t nowMs);
  void SetClip(int port, const char* clip);
  void SetFront(int portBase, const TFront& front);
  void SetLines(int count, const char* numbers);
  void SetShorts(const unsigned char* shortMem, const unsigned short (*personal)[DESK_PERSONAL_POINTERS]);
  void AddAccLine(const std::string& text);
  void Clear();

  // The link to the exchange. While it is down everything kept is the last
  // the exchange said, and the states' durations stop where it failed.
  void SetLink(bool up, int64_t nowMs);
  bool LinkUp() const { return linkUp_; }
  // When the exchange last sent port states (the failure, when it never did).
  int64_t LastDataMs() const { return lastDataMs_; }
  // The moment the durations count to: now, or when the link failed.
  int64_t DurationsUntil(int64_t nowMs) const { return linkUp_ ? nowMs : downAtMs_; }

  const std::vector<PortRow>& Ports() const { return ports_; }
  const std::vector<QueuedCall>& Queue() const { return queue_; }
  const std::vector<std::string>& Lines() const { return lines_; }
  const std::vector<ShortEntry>& Shorts() const { return shorts_; }
  const std::deque<std::string>& AccLines() const { return accLines_; }
  // The port index of a port number, -1 when it is not one of ours.
  int IndexOfPort(int number) const;

  // Keeps a command and returns the parameter DESK_GetCommand gets for it.
  int AddCommand(const TStates& command);
  // The command kept under parameter; an unknown one gives code 255, which
  // the agent ignores.
  TStates TakeCommand(int parameter);

 private:
  PortRow& Row(int index);

  TInfo info_{};
  int structPorts_ = 0;
  std::vector<PortRow> ports_;
  std::vector<QueuedCall> queue_;
  std::vector<std::string> lines_;
  std::vector<ShortEntry> shorts_;
  std::deque<std::string> accLines_;
  std::map<int, TStates> commands_;
  int nextParameter_ = 1;
  bool linkUp_ = true;
  bool anyData_ = false;
  int64_t lastDataMs_ = 0;
  int64_t downAtMs_ = 0;
};

// Command records as the panel's buttons fill them. port: the operator's
// port index.
TStates MakeCommand(uint8_t code, int port);
TStates MakeDial(int port, const std::string& number);
TStates MakeIndexed(uint8_t code, int port, int index);   // codes 5 and 8
TStates MakeShort(int port, const ShortEntry& entry);

}  // namespace desk

#pragma once
// Loopback clients on one epoll set, driven by one thread. Each client has
// at most one request out and takes the bytes that come back as its answer,
// the way the agent's clients do (one read is one request, one send one
// answer: there is no framing).
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
using SteadyClock = std::chrono::steady_clock;

struct LoadPhase {
  // Each client sends these in turn, round and round.
  std::vector<Bytes> Requests;
  // An answer is complete at this many bytes; 0: one read is one answer.
  size_t AnswerBytes = 0;
  // Each client asks once every PeriodMs, the clients spread evenly over
  // the period; 0: a client asks again as soon as it has its answer.
  double PeriodMs = 0;
  // An answer that has not come within this is lost, and the client
  // connects anew (so that a late answer cannot pass for the next one).
  int TimeoutMs = 3000;
};

// The phase runs from Start; what happens between MeasureFrom and
// MeasureTo is counted.
struct LoadWindow {
  SteadyClock::time_point Start, MeasureFrom, MeasureTo;
  static LoadWindow After(double warmupSeconds, double seconds);
};

struct LoadFigures {
  double Seconds = 0;
  uint64_t Answers = 0;      // completed in the window
  uint64_t Lost = 0;         // asked in the window, not answered in time
  uint64_t Reconnects = 0;   // connections the agent closed, or lost answers
  uint64_t StrayBytes = 0;   // bytes that came with no request out
  std::vector<uint32_t> LatencyUs;   // of answers asked and completed in the window
  std::map<size_t, uint64_t> AnswerSizes;

  void Merge(const LoadFigures& other);
  double PerSecond() const { return Seconds > 0 ? static_cast<double>(Answers) / Seconds : 0; }
  // Percentile p (0..100) in milliseconds; LatencyUs must be sorted.
  double PercentileMs(double p) const;
};

class ClientSet {
 public:
  ClientSet();
  ~ClientSet();
  ClientSet(const ClientSet&) = delete;
  ClientSet& operator=(const ClientSet&) = delete;

  // Connects count clients to 127.0.0.1:port, a few handshakes at a time;
  // false (with error) when not all of them got through in time.
  bool Connect(int port, int count, std::string& error);
  int Size() const { return static_cast<int>(clients_.size()); }
  LoadFigures Run(const LoadPhase& phase, const LoadWindow& window);
  void CloseAll();

 private:
  enum class State { Connecting, Idle, Waiting };
  struct Client {
    int Fd = -1;
    State Is = State::Connecting;
    SteadyClock::time_point AskedAt;  // when the request was due: latency counts from here
    SteadyClock::time_point SentAt;   // when it went out: the time-out counts from here
    size_t Got = 0;
    size_t Next = 0;
    bool Owed = false;                // its turn came while it still waited
    SteadyClock::time_point OwedSince;
  };
  struct RunState;

  bool Open(uint32_t index);
  void Reconnect(uint32_t index, RunState& run);
  void Send(uint32_t index, SteadyClock::time_point askedAt, RunState& run);
  void OnEvent(uint32_t index, uint32_t events, RunState& run);
  void OnReadable(uint32_t index, RunState& run);
  void Completed(uint32_t index, RunState& run);
  void AskNextPaced(RunState& run);
  void DropLate(RunState& run);

  int port_ = 0;
  int epoll_ = -1;
  std::vector<Client> clients_;
};

// A blocking exchange of one request and its answer on a new connection;
// empty when nothing came within timeoutMs.
Bytes AskOnce(int port, const Bytes& request, int timeoutMs);

std::string BytesText(const Bytes& bytes);

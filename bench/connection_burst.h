#pragma once
// A burst of connections: count clients connect as fast as the system lets
// them, each asks one request as soon as it is connected, and the burst is
// over when every one has its answer. The connections stay open until
// Close, so that the server's memory with all of them can be read.
#include <string>
#include <vector>

#include "load_generator.h"

struct BurstFigures {
  int Clients = 0;
  double ConnectedSeconds = 0;   // until the last handshake completed
  double AnsweredSeconds = 0;    // until the last answer came
  int Failed = 0;                // refused, reset, or not done in time
};

class ConnectionBurst {
 public:
  ~ConnectionBurst() { Close(); }
  // Handshakes in flight at once: more than a listen backlog of 128 holds,
  // so that a short backlog shows as SYN retries.
  static constexpr int kInFlight = 1000;
  BurstFigures Run(int port, int count, const Bytes& request, int timeoutMs);
  void Close();

 private:
  std::vector<int> fds_;
};

#pragma once
// One TCP connection to the agent's client service. The service has no
// framing: one send carries one answer, which may still arrive in several
// segments. An answer is taken as complete when kQuietMs pass without more
// bytes after its first ones, or when the agent closes the connection;
// both bounded by the time-out counted from the request's send.
#include <cstdint>
#include <string>
#include <vector>

enum class TAnswerResult {
  Answered,  // the bytes of one answer
  TimedOut,  // nothing arrived within the time-out
  Closed,    // the agent closed the connection before answering
  Failed,    // reset or another socket error
  TooLong,   // more than kMaxAnswerBytes without a pause
};

class AgentConnection {
 public:
  static constexpr int kQuietMs = 50;
  static constexpr size_t kMaxAnswerBytes = 65536;

  AgentConnection() = default;
  AgentConnection(const AgentConnection&) = delete;
  AgentConnection& operator=(const AgentConnection&) = delete;
  ~AgentConnection();

  // Tries every address of host in turn within timeoutMs; error says why not.
  bool Connect(const std::string& host, int port, int timeoutMs, std::string& error);
  // Sends the whole request and collects its answer.
  TAnswerResult Ask(const std::vector<uint8_t>& request, int timeoutMs,
                    std::vector<uint8_t>& answer, std::string& error);

 private:
  bool SendAll(const std::vector<uint8_t>& request, long long deadline, std::string& error);
  TAnswerResult Receive(long long deadline, std::vector<uint8_t>& answer, std::string& error);

  int fd_ = -1;
};

/*
 * Opens one TCP connection to the agent and asks it one request at a time, all held to millisecond
 * deadlines on a steady clock. Connect resolves the host and tries its addresses one after
 * another, each with a non-blocking connect, until one succeeds or the shared deadline passes. Ask
 * must follow a successful Connect: it sends the whole request and then collects answer bytes
 * until a quiet pause, a close, an error or the size limit. The socket in fd_ stays open across
 * calls to Ask and is closed only by the destructor.
 */
#include "agent_connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// Uses the steady clock, so a change to the wall clock cannot stretch or cut short a deadline.
long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Clamps to 0 once the deadline has passed, so poll returns at once. A negative wait would make
// poll wait with no limit.
int MsUntil(long long deadline) {
  const long long left = deadline - NowMs();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for events on fd until deadline; 0 when the time ran out, -1 on error.
int WaitFor(int fd, short events, long long deadline) {
  // A signal interrupting poll starts it again with the time that is left, so the deadline holds.
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, MsUntil(deadline));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// A non-blocking connect to one address, finished within deadline.
// Returns the socket, or -1 with errorCode set (ETIMEDOUT when time ran out).
int ConnectOne(const addrinfo& address, long long deadline, int& errorCode) {
  // The non-blocking flag makes connect return EINPROGRESS instead of blocking past the deadline.
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                        address.ai_protocol);
  if (fd < 0) {
    errorCode = errno;
    return -1;
  }
  // An immediate success leaves errorCode at 0, and that 0 is what keeps the socket below.
  errorCode = 0;
  if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    errorCode = errno;
    if (errorCode == EINPROGRESS) {
      // The socket becoming writable only means the connect attempt has ended. Whether it worked
      // is read from SO_ERROR.
      if (WaitFor(fd, POLLOUT, deadline) <= 0) {
        errorCode = ETIMEDOUT;
      } else {
        socklen_t length = sizeof errorCode;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &errorCode, &length) != 0) errorCode = errno;
      }
    }
  }
  if (errorCode != 0) {
    close(fd);
    return -1;
  }
  const int on = 1;  // a request leaves at once, never held back for more
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

}  // namespace

AgentConnection::~AgentConnection() {
  if (fd_ >= 0) close(fd_);
}

bool AgentConnection::Connect(const std::string& host, int port, int timeoutMs,
                              std::string& error) {
  const long long deadline = NowMs() + timeoutMs;
  const std::string where = host + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port is passed as digits, so no service-name lookup is made.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* addresses = nullptr;
  const int lookup = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &addresses);
  if (lookup != 0) {
    error = "cannot connect to " + where + ": " + gai_strerror(lookup);
    return false;
  }
  // localhost may name ::1 before 127.0.0.1 while the agent listens on one of them.
  int errorCode = 0;
  // The loop stops at the first socket, so a second Connect on a connected object keeps its socket
  // and returns true.
  for (const addrinfo* a = addresses; a && fd_ < 0 && MsUntil(deadline) > 0; a = a->ai_next)
    fd_ = ConnectOne(*a, deadline, errorCode);
  freeaddrinfo(addresses);
  if (fd_ >= 0) return true;
  // errorCode stays 0 only when no address was tried because the time had already run out. That
  // case is reported as a time-out too.
  if (errorCode == ETIMEDOUT || errorCode == 0) {
    error = "cannot connect to " + where + ": no connection within " + std::to_string(timeoutMs) +
            " ms";
    return false;
  }
  // Only the last address's error is reported, since each attempt overwrites errorCode.
  error = "cannot connect to " + where + ": " + std::strerror(errorCode);
  return false;
}

// The deadline starts before sending, so sending and receiving share one timeoutMs.
TAnswerResult AgentConnection::Ask(const std::vector<uint8_t>& request, int timeoutMs,
                                   std::vector<uint8_t>& answer, std::string& error) {
  // Cleared first, so an answer never holds bytes left over from the one before.
  answer.clear();
  const long long deadline = NowMs() + timeoutMs;
  if (!SendAll(request, deadline, error)) return TAnswerResult::Failed;
  const TAnswerResult result = Receive(deadline, answer, error);
  // Receive leaves error empty when it times out, so the message is written here with the time-out
  // given.
  if (result == TAnswerResult::TimedOut)
    error = "no answer within " + std::to_string(timeoutMs) + " ms";
  return result;
}

// send may take only part of the request, so the loop goes on from the offset already sent.
// MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE signal.
bool AgentConnection::SendAll(const std::vector<uint8_t>& request, long long deadline,
                              std::string& error) {
  size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n = send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    // Waits for room in the send buffer only after EAGAIN or EINTR, and only until the deadline.
    // Anything else ends the send with an error.
    if (n < 0 && (errno == EAGAIN || errno == EINTR) && WaitFor(fd_, POLLOUT, deadline) > 0)
      continue;
    error = std::string("cannot send the request: ") +
            (n < 0 && errno != EAGAIN ? std::strerror(errno) : "the agent does not take it");
    return false;
  }
  return true;
}

TAnswerResult AgentConnection::Receive(long long deadline, std::vector<uint8_t>& answer,
                                       std::string& error) {
  uint8_t chunk[4096];
  for (;;) {
    // Before the first byte the whole time-out; after it, one quiet period.
    if (!answer.empty() && NowMs() >= deadline) return TAnswerResult::Answered;
    // Worked example: with a 2000 ms time-out and the first bytes at 300 ms, the wait becomes 350
    // ms. If nothing more comes by then the answer is complete. Once fewer than 50 ms remain, the
    // deadline itself is the limit.
    long long until = deadline;
    if (!answer.empty() && NowMs() + kQuietMs < deadline) until = NowMs() + kQuietMs;
    const int ready = WaitFor(fd_, POLLIN, until);
    // Running out of time is a time-out only with no bytes yet. After some bytes it marks the end
    // of the answer.
    if (ready == 0) return answer.empty() ? TAnswerResult::TimedOut : TAnswerResult::Answered;
    // When poll itself fails, recv is skipped and the poll error is handled as a failed read.
    const ssize_t n = ready < 0 ? -1 : recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A return of 0 is an orderly close by the agent. After some bytes it ends the answer; before
    // any, it counts as Closed.
    if (n == 0) {
      if (!answer.empty()) return TAnswerResult::Answered;
      error = "the agent closed the connection without an answer";
      return TAnswerResult::Closed;
    }
    if (n < 0) {
      if (!answer.empty()) return TAnswerResult::Answered;
      error = std::string("the connection failed: ") + std::strerror(errno);
      return TAnswerResult::Failed;
    }
    answer.insert(answer.end(), chunk, chunk + n);
    // Checked after each chunk of up to 4096 bytes, so the answer may hold up to one chunk more
    // than the limit when TooLong is returned.
    if (answer.size() > kMaxAnswerBytes) {
      error = "the answer passed " + std::to_string(kMaxAnswerBytes) + " bytes: not the agent?";
      return TAnswerResult::TooLong;
    }
  }
}

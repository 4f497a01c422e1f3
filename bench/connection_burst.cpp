/*
 * Opens a burst of nonblocking loopback TCP connections, sends each one the request once its
 * handshake completes, and counts those that get a reply before the deadline. Run keeps at most
 * kInFlight handshakes pending and drives them all through one epoll set whose event data holds
 * the client's index. Each client moves from Connecting to Asked, then to Done or Failed. The
 * descriptors stay in fds_ after Run returns and are closed only by Close or the next Run.
 */
#include "connection_burst.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

enum class Stage { Connecting, Asked, Done, Failed };

// Returns a socket whose connect is pending or already complete, or -1 if socket or connect fails
// outright.
int StartConnect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A nonblocking connect normally returns EINPROGRESS, and epoll later reports completion as
  // writability.
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  return fd;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

BurstFigures ConnectionBurst::Run(int port, int count, const Bytes& request, int timeoutMs) {
  // Closes the previous run's sockets so the server holds only this burst.
  Close();
  BurstFigures f;
  f.Clients = count;
  const int ep = epoll_create1(EPOLL_CLOEXEC);
  std::vector<Stage> stage(static_cast<size_t>(count), Stage::Connecting);
  fds_.assign(static_cast<size_t>(count), -1);
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::milliseconds(timeoutMs);
  int started = 0, connecting = 0, finished = 0, connected = 0;
  epoll_event events[512];
  while (finished < count && Clock::now() < deadline) {
    // connecting counts only pending handshakes, so new connects start as soon as earlier ones
    // complete; with count 3000, the first pass starts 1000.
    for (; started < count && connecting < kInFlight; ++started) {
      const int fd = StartConnect(port);
      fds_[static_cast<size_t>(started)] = fd;
      if (fd < 0) {
        stage[static_cast<size_t>(started)] = Stage::Failed;
        ++finished;
        continue;
      }
      epoll_event e{};
      e.events = EPOLLOUT | EPOLLIN;
      // The index, not the descriptor, is stored so that both fds_ and stage can be looked up.
      e.data.u32 = static_cast<uint32_t>(started);
      epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e);
      ++connecting;
    }
    // The 10 ms timeout returns control to the loop so it can start more connects and check the
    // deadline.
    const int n = epoll_wait(ep, events, 512, 10);
    for (int k = 0; k < n; ++k) {
      const uint32_t i = events[k].data.u32;
      const int fd = fds_[i];
      auto fail = [&] {
        stage[i] = Stage::Failed;
        epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
        ++finished;
      };
      if (stage[i] == Stage::Connecting) {
        int error = 0;
        socklen_t length = sizeof error;
        // SO_ERROR yields the handshake's outcome now that epoll has reported the socket.
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        --connecting;
        if (error != 0 || send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
                              static_cast<ssize_t>(request.size())) {
          fail();
          continue;
        }
        if (++connected == count) f.ConnectedSeconds = SecondsSince(start);
        stage[i] = Stage::Asked;
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.u32 = i;
        // After the request is sent, only EPOLLIN is watched, because a writable socket would keep
        // reporting.
        epoll_ctl(ep, EPOLL_CTL_MOD, fd, &e);
      } else if (stage[i] == Stage::Asked) {
        uint8_t buffer[4096];
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        // There is no data yet, so the next wait retries.
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got <= 0) {
          fail();
          continue;
        }
        // Any received bytes count as the answer; the rest of the response is not read.
        stage[i] = Stage::Done;
        epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
        ++finished;
      }
    }
  }
  f.AnsweredSeconds = SecondsSince(start);
  // If some never connected, ConnectedSeconds is the whole run's time.
  if (connected < count) f.ConnectedSeconds = f.AnsweredSeconds;
  // Clients still Connecting or Asked at the deadline count as failed too.
  for (Stage s : stage) f.Failed += s != Stage::Done;
  close(ep);
  return f;
}

void ConnectionBurst::Close() {
  for (int fd : fds_)
    if (fd >= 0) close(fd);
  fds_.clear();
}

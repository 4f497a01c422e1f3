#include "load_generator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

using std::chrono::duration;
using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Handshakes in flight at once, well within the listen backlog (4096).
constexpr int kConnectBatch = 256;
constexpr int kConnectTimeoutMs = 30000;
// The longest wait for socket events.
constexpr std::chrono::nanoseconds kIdleWait = milliseconds(5);
// How often unanswered requests are looked at.
constexpr milliseconds kLateScan{10};

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A non-blocking socket with its connect under way; -1 when it failed.
int StartConnect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in a = Loopback(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  return fd;
}

bool ConnectSucceeded(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

}  // namespace

LoadWindow LoadWindow::After(double warmupSeconds, double seconds) {
  LoadWindow w;
  w.Start = SteadyClock::now() + milliseconds(50);
  w.MeasureFrom = w.Start + duration_cast<SteadyClock::duration>(duration<double>(warmupSeconds));
  w.MeasureTo = w.MeasureFrom + duration_cast<SteadyClock::duration>(duration<double>(seconds));
  return w;
}

void LoadFigures::Merge(const LoadFigures& other) {
  Seconds = std::max(Seconds, other.Seconds);
  Answers += other.Answers;
  Lost += other.Lost;
  Reconnects += other.Reconnects;
  StrayBytes += other.StrayBytes;
  LatencyUs.insert(LatencyUs.end(), other.LatencyUs.begin(), other.LatencyUs.end());
  for (auto [size, count] : other.AnswerSizes) AnswerSizes[size] += count;
}

double LoadFigures::PercentileMs(double p) const {
  if (LatencyUs.empty()) return 0;
  size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(LatencyUs.size())));
  rank = std::clamp<size_t>(rank, 1, LatencyUs.size());
  return LatencyUs[rank - 1] / 1000.0;
}

struct ClientSet::RunState {
  const LoadPhase& Phase;
  const LoadWindow& Window;
  LoadFigures Figures;
  SteadyClock::time_point Now;
  // Paced phases: turn k belongs to client k mod n and falls due at
  // Window.Start + k * Spacing.
  uint64_t Turn = 0;
  SteadyClock::duration Spacing{};
  SteadyClock::time_point NextTurn;
  bool InWindow(SteadyClock::time_point t) const {
    return t >= Window.MeasureFrom && t <= Window.MeasureTo;
  }
};

ClientSet::ClientSet() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {}

ClientSet::~ClientSet() {
  CloseAll();
  if (epoll_ >= 0) close(epoll_);
}

void ClientSet::CloseAll() {
  for (Client& c : clients_)
    if (c.Fd >= 0) close(c.Fd);
  clients_.clear();
}

bool ClientSet::Open(uint32_t index) {
  Client& c = clients_[index];
  c = Client{};
  c.Fd = StartConnect(port_);
  if (c.Fd < 0) return false;
  epoll_event e{};
  e.events = EPOLLIN | EPOLLOUT;
  e.data.u32 = index;
  return epoll_ctl(epoll_, EPOLL_CTL_ADD, c.Fd, &e) == 0;
}

bool ClientSet::Connect(int port, int count, std::string& error) {
  port_ = port;
  const auto deadline = SteadyClock::now() + milliseconds(kConnectTimeoutMs);
  epoll_event events[kConnectBatch];
  while (Size() < count) {
    const uint32_t first = static_cast<uint32_t>(clients_.size());
    const int batch = std::min(kConnectBatch, count - Size());
    clients_.resize(clients_.size() + static_cast<size_t>(batch));
    int pending = 0;
    for (uint32_t i = first; i < clients_.size(); ++i) {
      if (!Open(i)) {
        error = std::string("cannot open a client socket: ") + std::strerror(errno);
        return false;
      }
      ++pending;
    }
    while (pending > 0) {
      if (SteadyClock::now() > deadline) {
        error = "connections not accepted within " + std::to_string(kConnectTimeoutMs / 1000) + " s";
        return false;
      }
      int n = epoll_wait(epoll_, events, kConnectBatch, 100);
      for (int k = 0; k < n; ++k) {
        Client& c = clients_[events[k].data.u32];
        if (c.Is != State::Connecting) continue;
        if (!ConnectSucceeded(c.Fd) || (events[k].events & (EPOLLERR | EPOLLHUP))) {
          error = "connection refused by 127.0.0.1:" + std::to_string(port);
          return false;
        }
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.u32 = events[k].data.u32;
        epoll_ctl(epoll_, EPOLL_CTL_MOD, c.Fd, &e);
        c.Is = State::Idle;
        --pending;
      }
    }
  }
  return true;
}

void ClientSet::Reconnect(uint32_t index, RunState& run) {
  Client& c = clients_[index];
  if (c.Fd >= 0) close(c.Fd);
  ++run.Figures.Reconnects;
  // A refused connection is tried again at the next scan for late answers.
  if (!Open(index)) c.Is = State::Connecting;
  c.SentAt = run.Now;
}

void ClientSet::Send(uint32_t index, SteadyClock::time_point askedAt, RunState& run) {
  Client& c = clients_[index];
  const Bytes& request = run.Phase.Requests[c.Next++ % run.Phase.Requests.size()];
  ssize_t n = send(c.Fd, request.data(), request.size(), MSG_NOSIGNAL);
  if (n != static_cast<ssize_t>(request.size())) {
    Reconnect(index, run);
    return;
  }
  c.Is = State::Waiting;
  c.AskedAt = askedAt;
  c.SentAt = run.Now;
  c.Got = 0;
}

void ClientSet::Completed(uint32_t index, RunState& run) {
  Client& c = clients_[index];
  c.Is = State::Idle;
  if (run.InWindow(run.Now)) {
    ++run.Figures.Answers;
    ++run.Figures.AnswerSizes[c.Got];
    if (c.AskedAt >= run.Window.MeasureFrom)
      run.Figures.LatencyUs.push_back(
          static_cast<uint32_t>(duration_cast<microseconds>(run.Now - c.AskedAt).count()));
  }
  if (run.Phase.PeriodMs <= 0) {
    Send(index, run.Now, run);
  } else if (c.Owed) {
    c.Owed = false;
    Send(index, c.OwedSince, run);
  }
}

void ClientSet::OnReadable(uint32_t index, RunState& run) {
  uint8_t buffer[4096];
  for (;;) {
    Client& c = clients_[index];
    ssize_t n = recv(c.Fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
      Reconnect(index, run);
      return;
    }
    if (c.Is != State::Waiting) {
      run.Figures.StrayBytes += static_cast<uint64_t>(n);
      continue;
    }
    c.Got += static_cast<size_t>(n);
    if (run.Phase.AnswerBytes == 0 || c.Got >= run.Phase.AnswerBytes) Completed(index, run);
  }
}

void ClientSet::OnEvent(uint32_t index, uint32_t events, RunState& run) {
  Client& c = clients_[index];
  if (c.Is == State::Connecting) {
    if (!(events & EPOLLOUT)) return;
    if (!ConnectSucceeded(c.Fd)) {
      Reconnect(index, run);
      return;
    }
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u32 = index;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, c.Fd, &e);
    c.Is = State::Idle;
    if (run.Phase.PeriodMs <= 0) Send(index, run.Now, run);
    return;
  }
  if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) OnReadable(index, run);
}

void ClientSet::AskNextPaced(RunState& run) {
  const uint64_t n = clients_.size();
  while (run.NextTurn <= run.Now) {
    const uint32_t index = static_cast<uint32_t>(run.Turn % n);
    Client& c = clients_[index];
    if (c.Is == State::Idle) {
      Send(index, run.NextTurn, run);
    } else if (c.Is == State::Waiting && !c.Owed) {
      c.Owed = true;
      c.OwedSince = run.NextTurn;
    }
    ++run.Turn;
    run.NextTurn = run.Window.Start + run.Spacing * static_cast<int64_t>(run.Turn);
  }
}

void ClientSet::DropLate(RunState& run) {
  const auto limit = milliseconds(run.Phase.TimeoutMs);
  for (uint32_t i = 0; i < clients_.size(); ++i) {
    Client& c = clients_[i];
    if (c.Is == State::Idle || run.Now - c.SentAt < limit) continue;
    if (c.Is == State::Waiting && run.InWindow(c.AskedAt)) ++run.Figures.Lost;
    Reconnect(i, run);
  }
}

LoadFigures ClientSet::Run(const LoadPhase& phase, const LoadWindow& window) {
  RunState run{phase, window, {}, SteadyClock::now(), 0, {}, {}};
  run.Figures.Seconds = duration<double>(window.MeasureTo - window.MeasureFrom).count();
  if (clients_.empty() || phase.Requests.empty()) return run.Figures;
  while (SteadyClock::now() < window.Start) usleep(1000);
  run.Now = SteadyClock::now();
  const bool paced = phase.PeriodMs > 0;
  if (paced) {
    run.Spacing = duration_cast<SteadyClock::duration>(
        duration<double, std::milli>(phase.PeriodMs / static_cast<double>(clients_.size())));
    run.NextTurn = window.Start;
  } else {
    for (uint32_t i = 0; i < clients_.size(); ++i)
      if (clients_[i].Is == State::Idle) Send(i, run.Now, run);
  }
  epoll_event events[512];
  auto nextScan = run.Now + kLateScan;
  while (run.Now < window.MeasureTo) {
    // Paced clients wake for the next turn to the microsecond, without
    // spinning: the machine's cores are the agent's too.
    std::chrono::nanoseconds wait = kIdleWait;
    if (paced) wait = std::clamp<std::chrono::nanoseconds>(run.NextTurn - run.Now, {}, wait);
    const timespec timeout{0, static_cast<long>(wait.count())};
    int n = epoll_pwait2(epoll_, events, 512, &timeout, nullptr);
    run.Now = SteadyClock::now();
    for (int k = 0; k < n; ++k) OnEvent(events[k].data.u32, events[k].events, run);
    if (paced) AskNextPaced(run);
    if (run.Now >= nextScan) {
      DropLate(run);
      nextScan = run.Now + kLateScan;
    }
  }
  std::sort(run.Figures.LatencyUs.begin(), run.Figures.LatencyUs.end());
  return run.Figures;
}

Bytes AskOnce(int port, const Bytes& request, int timeoutMs) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(port);
  Bytes answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    // The answer is the first read; a few milliseconds more take in the
    // rest should the system split it.
    pollfd p{fd, POLLIN, 0};
    int wait = timeoutMs;
    while (poll(&p, 1, wait) > 0) {
      uint8_t buffer[4096];
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      answer.insert(answer.end(), buffer, buffer + n);
      wait = 20;
    }
  }
  close(fd);
  return answer;
}

std::string BytesText(const Bytes& bytes) {
  std::string text;
  for (uint8_t b : bytes) text += (text.empty() ? "" : " ") + std::to_string(b);
  return text;
}

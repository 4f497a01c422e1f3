/*
 * Multiplexes nonblocking sockets through one epoll descriptor that a Qt socket notifier watches,
 * so the Qt loop wakes whenever any connection is ready. EpollHub maps ids to connections, and
 * Dispatch hands each ready event to its connection's Handle. Each EpollConnection buffers
 * incoming bytes up to its receive limit, queues the outgoing bytes the socket would not take, and
 * recomputes its interest set through Watch after each change. Connections hold the hub by shared
 * pointer, so Adopt needs the hub itself to be owned by one.
 */
#include "platform/qt/epoll_connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The peer's address; an IPv4 peer of a dual-stack socket in dotted form.
std::string PeerAddress(int fd) {
  sockaddr_storage a{};
  socklen_t length = sizeof a;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) return "";
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr, text, sizeof text);
    return text;
  }
  const in6_addr& v6 = reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr;
  // A dual-stack socket reports IPv4 peers as mapped IPv6 addresses; the last four bytes are
  // printed as plain IPv4.
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text);
    return text;
  }
  inet_ntop(AF_INET6, &v6, text, sizeof text);
  return text;
}

// EINTR is treated like a full buffer: retried on a later event rather than taken as a failure.
bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

EpollHub::EpollHub() : epollFd_(epoll_create1(EPOLL_CLOEXEC)) {
  if (epollFd_ < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(epollFd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Dispatch(); });
}

EpollHub::~EpollHub() {
  notifier_.reset();
  if (epollFd_ >= 0) close(epollFd_);
}

std::unique_ptr<EpollConnection> EpollHub::Adopt(int fd) {
  auto connection = std::make_unique<EpollConnection>(shared_from_this(), fd);
  connection->Watch();
  return connection;
}

uint64_t EpollHub::Register(EpollConnection* connection, int fd, uint32_t events) {
  // Ids only count up, so an event still pending for an unregistered connection finds no entry
  // instead of reaching a newer one.
  const uint64_t id = nextId_++;
  epoll_event e{};
  e.events = events;
  e.data.u64 = id;
  epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &e);
  connections_[id] = connection;
  return id;
}

void EpollHub::Modify(uint64_t id, int fd, uint32_t events) {
  epoll_event e{};
  e.events = events;
  e.data.u64 = id;
  epoll_ctl(epollFd_, EPOLL_CTL_MOD, fd, &e);
}

void EpollHub::Unregister(uint64_t id, int fd) {
  epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
  connections_.erase(id);
}

void EpollHub::Dispatch() {
  epoll_event events[256];
  // A zero timeout never blocks, because the notifier has already reported readiness. At most 256
  // events are taken per wakeup; the rest stay ready, since no edge trigger is set, and fire the
  // notifier again.
  const int n = epoll_wait(epollFd_, events, 256, 0);
  for (int i = 0; i < n; ++i) {
    auto it = connections_.find(events[i].data.u64);
    // Looking up the id for each event skips a connection that an earlier handler in the same
    // batch has unregistered.
    if (it != connections_.end()) it->second->Handle(events[i].events);
  }
}

EpollConnection::EpollConnection(std::shared_ptr<EpollHub> hub, int fd)
    : hub_(std::move(hub)), fd_(fd), remoteAddress_(PeerAddress(fd)) {}

EpollConnection::~EpollConnection() { Release(); }

void EpollConnection::Release() {
  if (fd_ < 0) return;
  if (id_ != 0) hub_->Unregister(id_, fd_);
  close(fd_);
  fd_ = -1;
}

void EpollConnection::Watch() {
  if (fd_ < 0) return;
  uint32_t events = 0;
  if (!inputEnded_) events |= EPOLLRDHUP;
  // EPOLLIN is dropped while the input buffer is at its limit, so further data waits in the
  // kernel. EPOLLOUT is asked for only while bytes are queued, since a writable socket would
  // otherwise wake the loop on every pass.
  if (!inputEnded_ && in_.size() < receiveLimit_) events |= EPOLLIN;
  if (UnsentBytes() > 0) events |= EPOLLOUT;
  if (id_ == 0) {
    id_ = hub_->Register(this, fd_, events);
  } else if (events != watched_) {
    hub_->Modify(id_, fd_, events);
  }
  watched_ = events;
}

void EpollConnection::LimitReceiveBuffer(int bytes) {
  // A limit of zero or less becomes one byte, so reading never stops for good.
  receiveLimit_ = static_cast<size_t>(std::max(bytes, 1));
  Watch();
}

void EpollConnection::Handle(uint32_t events) {
  lastEvents_ = events;
  if (events & EPOLLERR) {
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
    // Reset and broken pipe are left to the read path that follows; any other socket error ends
    // the connection with its text.
    if (error != 0 && error != ECONNRESET && error != EPIPE) {
      Lost(std::strerror(error));
      return;
    }
  }
  if (events & EPOLLOUT) WriteSome();
  // WriteSome runs OnWritable, whose handler may already have closed the connection.
  if (fd_ < 0) return;
  if (inputEnded_) {
    // Only answers go out now; a peer gone altogether ends it.
    if (events & (EPOLLHUP | EPOLLERR)) Lost("");
    return;
  }
  if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) ReadSome();
}

void EpollConnection::ReadSome() {
  const size_t room = receiveLimit_ > in_.size() ? receiveLimit_ - in_.size() : 0;
  if (room > 0) {
    uint8_t buffer[4096];
    const ssize_t n = recv(fd_, buffer, std::min(room, sizeof buffer), 0);
    // A clean end of input, with no hang-up or error, half-closes the connection only when
    // OnInputEnded is set; otherwise a zero-byte read counts as a lost connection.
    if (n == 0 && OnInputEnded && !(lastEvents_ & (EPOLLHUP | EPOLLERR))) {
      EndInput();
      return;
    }
    if (n == 0 || (n < 0 && !WouldBlock(errno))) {
      Lost("");
      return;
    }
    if (n > 0) in_.insert(in_.end(), buffer, buffer + n);
  }
  Watch();
  if (!in_.empty() && OnReadable) OnReadable();
}

void EpollConnection::EndInput() {
  inputEnded_ = true;
  Watch();
  // What arrived before the end is still taken as a request first.
  if (!in_.empty() && OnReadable) OnReadable();
  if (fd_ >= 0 && OnInputEnded) OnInputEnded();
}

void EpollConnection::Lost(const std::string& reason) {
  Release();
  // The handlers may destroy this connection: nothing follows them.
  if (!reason.empty() && OnError) OnError(reason);
  if (OnDisconnected) OnDisconnected();
}

int EpollConnection::Receive(uint8_t* data, int count) {
  // Takes up to count bytes from the front, where a negative count takes none. Freeing room lets
  // Watch ask for EPOLLIN again.
  const size_t n = std::min(in_.size(), static_cast<size_t>(std::max(count, 0)));
  std::memcpy(data, in_.data(), n);
  in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(n));
  Watch();
  return static_cast<int>(n);
}

int EpollConnection::Send(const uint8_t* data, int count) {
  if (fd_ < 0) return -1;
  int sent = 0;
  // Sends directly only while nothing is queued, so new bytes never overtake older ones.
  if (UnsentBytes() == 0) {
    const ssize_t n = send(fd_, data, static_cast<size_t>(count), MSG_NOSIGNAL | MSG_DONTWAIT);
    // A peer that has gone is noticed by the read side, which reports the
    // disconnect; its answer is simply lost.
    if (n < 0 && !WouldBlock(errno)) return count;
    sent = n > 0 ? static_cast<int>(n) : 0;
  }
  if (sent == count) return count;
  // A fully sent buffer is emptied first, so out_ does not keep growing with bytes already gone.
  if (outAt_ == out_.size()) {
    out_.clear();
    outAt_ = 0;
  }
  out_.insert(out_.end(), data + sent, data + count);
  Watch();
  // The whole count is reported as taken, because whatever the socket refused is now queued.
  return count;
}

void EpollConnection::WriteSome() {
  while (UnsentBytes() > 0) {
    const ssize_t n = send(fd_, out_.data() + outAt_, out_.size() - outAt_, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (WouldBlock(errno)) break;
      // A send error other than a full buffer discards everything queued.
      out_.clear();
      outAt_ = 0;
      break;
    }
    outAt_ += static_cast<size_t>(n);
  }
  const bool drained = UnsentBytes() == 0;
  if (drained) {
    out_.clear();
    outAt_ = 0;
  }
  Watch();
  // OnWritable runs only once the queue has fully drained.
  if (drained && OnWritable) OnWritable();
}

void EpollConnection::Close() {
  if (fd_ < 0) return;
  // What can still go goes; the rest is lost with the connection.
  if (UnsentBytes() > 0)
    send(fd_, out_.data() + outAt_, out_.size() - outAt_, MSG_NOSIGNAL | MSG_DONTWAIT);
  shutdown(fd_, SHUT_RDWR);
  Release();
}

void EpollConnection::Abort() {
  if (fd_ < 0) return;
  // SO_LINGER with a zero time makes the close in Release send a reset instead of the usual
  // orderly close, and any queued output is discarded.
  linger reset{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  out_.clear();
  outAt_ = 0;
  Release();
}

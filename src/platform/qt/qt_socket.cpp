#include "platform/qt/qt_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/system/utf8_text.h"

namespace {
// How soon a listener that ran out of descriptors tries again.
constexpr int kAcceptRetryMs = 500;
// A burst of connections waits in the listen queue rather than in SYN
// retries a second apart (the system may cap it lower: net.core.somaxconn).
constexpr int kBacklog = SOMAXCONN > 4096 ? SOMAXCONN : 4096;
// What the system may hold for one client: without a bound, loopback
// buffers grow to megabytes and a client that stops reading would be
// noticed only after that much.
constexpr int kClientSendBuffer = 64 * 1024;

// A bound socket address for bindAddress (empty: every interface, IPv6 and
// IPv4 both where the system has IPv6); false when it is no address.
bool SocketAddress(const std::string& bindAddress, int port, sockaddr_storage& out,
                   socklen_t& length) {
  std::memset(&out, 0, sizeof out);
  auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
  if (!bindAddress.empty() && inet_pton(AF_INET, bindAddress.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    length = sizeof *v4;
    return true;
  }
  if (!bindAddress.empty() && inet_pton(AF_INET6, bindAddress.c_str(), &v6->sin6_addr) != 1)
    return false;
  v6->sin6_family = AF_INET6;
  v6->sin6_port = htons(static_cast<uint16_t>(port));
  if (bindAddress.empty()) v6->sin6_addr = in6addr_any;
  length = sizeof *v6;
  return true;
}

// A listening socket, or -1 with error set.
int ListeningSocket(const sockaddr_storage& address, socklen_t length, bool dualStack,
                    std::string& error) {
  int fd = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  int on = 1, off = 0;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (dualStack) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      listen(fd, kBacklog) != 0) {
    error = std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

bool OutOfResources(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

}  // namespace

std::unique_ptr<QtListener> QtListener::Listen(const std::string& bindAddress, int port,
                                               std::string& error) {
  if (port < 0 || port > 65535) {
    error = "invalid TCP port " + std::to_string(port);
    return nullptr;
  }
  sockaddr_storage address;
  socklen_t length = 0;
  if (!SocketAddress(bindAddress, port, address, length)) {
    error = "invalid address " + EchoedText(bindAddress);
    return nullptr;
  }
  const bool any = bindAddress.empty();
  int fd = ListeningSocket(address, length, any, error);
  if (fd < 0 && any && errno == EAFNOSUPPORT) {
    // No IPv6 on this system: every IPv4 interface then.
    SocketAddress("0.0.0.0", port, address, length);
    fd = ListeningSocket(address, length, false, error);
  }
  if (fd < 0) return nullptr;
  std::unique_ptr<QtListener> listener(new QtListener(fd, port));
  if (!listener->hub_->Valid()) {
    error = std::string("cannot watch connections: ") + std::strerror(errno);
    return nullptr;
  }
  return listener;
}

QtListener::QtListener(int fd, int port)
    : fd_(fd), port_(port), notifier_(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read)) {
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { AcceptPending(); });
  retry_.setSingleShot(true);
  retry_.setInterval(kAcceptRetryMs);
  QObject::connect(&retry_, &QTimer::timeout, [this] { notifier_->setEnabled(true); });
  spareFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

QtListener::~QtListener() {
  notifier_.reset();
  close(fd_);
  if (spareFd_ >= 0) close(spareFd_);
}

void QtListener::AcceptPending() {
  for (;;) {
    int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if ((errno == EMFILE || errno == ENFILE) && TurnAwayNewest(errno)) continue;
      if (OutOfResources(errno)) Pause(errno);
      return;
    }
    if (paused_) {
      paused_ = false;
      if (OnAcceptResumed) OnAcceptResumed();
    }
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kClientSendBuffer, sizeof kClientSendBuffer);
    if (OnAccept) OnAccept(hub_->Adopt(fd));
  }
}

bool QtListener::TurnAwayNewest(int error) {
  // The spare descriptor makes room for one accept, whose connection is
  // closed at once: the client hears a close instead of hanging in the
  // listen queue, and those already connected are served on.
  if (spareFd_ < 0) return false;
  close(spareFd_);
  int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd >= 0) close(fd);
  spareFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (OnTurnedAway) OnTurnedAway(std::strerror(error));
  return true;
}

void QtListener::Pause(int error) {
  // The connection waits in the backlog; the notifier would fire again at
  // once, so it rests until the timer.
  notifier_->setEnabled(false);
  retry_.start();
  if (paused_) return;
  paused_ = true;
  if (OnAcceptPaused) OnAcceptPaused(std::strerror(error));
}

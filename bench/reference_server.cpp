#include "reference_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The same backlog as the agent's listener.
constexpr int kBacklog = 4096;

[[noreturn]] void Serve(int listener, const Bytes& reply) {
  signal(SIGPIPE, SIG_IGN);
  int ep = epoll_create1(EPOLL_CLOEXEC);
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.fd = listener;
  epoll_ctl(ep, EPOLL_CTL_ADD, listener, &e);
  epoll_event events[512];
  uint8_t buffer[4096];
  for (;;) {
    int n = epoll_wait(ep, events, 512, -1);
    for (int k = 0; k < n; ++k) {
      const int fd = events[k].data.fd;
      if (fd == listener) {
        int client;
        while ((client = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
          epoll_event c{};
          c.events = EPOLLIN;
          c.data.fd = client;
          epoll_ctl(ep, EPOLL_CTL_ADD, client, &c);
        }
        continue;
      }
      ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got > 0) {
        // One send per answer, as the agent does; a small reply on loopback
        // is taken whole.
        [[maybe_unused]] ssize_t sent = send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        close(fd);
      }
    }
  }
}

}  // namespace

ReferenceServer::~ReferenceServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

bool ReferenceServer::Start(const Bytes& reply, std::string& error) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(listener, kBacklog) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    error = std::string("reference server: ") + std::strerror(errno);
    if (listener >= 0) close(listener);
    return false;
  }
  port_ = ntohs(a.sin_port);
  pid_ = fork();
  if (pid_ == 0) Serve(listener, reply);
  close(listener);
  if (pid_ < 0) {
    error = std::string("reference server: fork: ") + std::strerror(errno);
    return false;
  }
  return true;
}

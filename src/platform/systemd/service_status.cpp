/*
 * Turns a service status record into a systemd notification message and sends it as one datagram
 * over a Unix socket. TSdNotifySink reads NOTIFY_SOCKET once, in its constructor, and passes each
 * report or watchdog ping through NotifyMessage and SdNotify. With no socket named, every send
 * succeeds without doing anything.
 */
#include "platform/systemd/service_status.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

std::string ServiceStateText(int state) {
  switch (state) {
    case SERVICE_STOPPED: return "Stopped";
    case SERVICE_START_PENDING: return "Start pending";
    case SERVICE_STOP_PENDING: return "Stop pending";
    case SERVICE_RUNNING: return "Running";
    default: return "State " + std::to_string(state);
  }
}

std::string NotifyMessage(const TServiceStatusRecord& status) {
  std::string message;
  if (status.CurrentState == SERVICE_RUNNING) message += "READY=1\n";
  if (status.CurrentState == SERVICE_STOP_PENDING) message += "STOPPING=1\n";
  message += "STATUS=" + ServiceStateText(status.CurrentState) + "\n";
  if (status.WaitHint > 0)
    message += "EXTEND_TIMEOUT_USEC=" + std::to_string(static_cast<long long>(status.WaitHint) * 1000) + "\n";
  return message;
}

bool SdNotify(const std::string& socketAddress, const std::string& message, int& error) {
  if (socketAddress.empty()) return true;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const bool abstract = socketAddress[0] == '@';
  // A path needs its closing NUL; an abstract name is counted by length.
  if (socketAddress[0] != '/' && !abstract) {
    error = EAFNOSUPPORT;
    return false;
  }
  if (socketAddress.size() + (abstract ? 0 : 1) > sizeof address.sun_path) {
    error = ENAMETOOLONG;
    return false;
  }
  std::memcpy(address.sun_path, socketAddress.data(), socketAddress.size());
  // The leading '@' becomes the NUL that marks an abstract name, and the address length then
  // counts exactly the name's bytes, with no terminator.
  if (abstract) address.sun_path[0] = '\0';
  socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketAddress.size() +
                                            (abstract ? 0 : 1));
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = errno;
    return false;
  }
  ssize_t sent;
  // Retried only when a signal interrupted the send; MSG_NOSIGNAL keeps a failed send from raising
  // SIGPIPE.
  do sent = sendto(fd, message.data(), message.size(), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&address), length);
  while (sent < 0 && errno == EINTR);
  if (sent < 0) error = errno;
  // The socket is closed before the result is judged, so each path after a successful socket()
  // releases it.
  close(fd);
  // A datagram sent only in part counts as failed, with EMSGSIZE.
  if (sent >= 0 && static_cast<size_t>(sent) != message.size()) {
    error = EMSGSIZE;
    return false;
  }
  return sent >= 0;
}

TSdNotifySink::TSdNotifySink() {
  const char* address = std::getenv("NOTIFY_SOCKET");
  if (address) address_ = address;
}

bool TSdNotifySink::SetServiceStatus(const TServiceStatusRecord& status, int& error) {
  return SdNotify(address_, NotifyMessage(status), error);
}

bool TSdNotifySink::PingWatchdog(int& error) { return SdNotify(address_, "WATCHDOG=1\n", error); }

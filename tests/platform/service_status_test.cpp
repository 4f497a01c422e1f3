/*
 * Covers both sides of reporting status to systemd. NotifyMessage turns a status record into the
 * text of one notification, and SdNotify sends such text as a datagram to the address it is given.
 * NotifySocket plays the service manager, binding a Unix datagram socket so the sent text can be
 * read back.
 */
#include "platform/systemd/service_status.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

TEST(ServiceStatus, EachReportBecomesOneNotification) {
  struct Case {
    int State, WaitHint;
    const char* Message;
  } cases[] = {
      {SERVICE_START_PENDING, 3000, "STATUS=Start pending\nEXTEND_TIMEOUT_USEC=3000000\n"},
      {SERVICE_RUNNING, 3000, "READY=1\nSTATUS=Running\nEXTEND_TIMEOUT_USEC=3000000\n"},
      {SERVICE_RUNNING, 0, "READY=1\nSTATUS=Running\n"},
      {SERVICE_STOP_PENDING, 0, "STOPPING=1\nSTATUS=Stop pending\n"},
      {SERVICE_STOPPED, 0, "STATUS=Stopped\n"},
      // A hint of ms beyond what an int of microseconds holds.
      {SERVICE_START_PENDING, 3000000, "STATUS=Start pending\nEXTEND_TIMEOUT_USEC=3000000000\n"},
  };
  for (const Case& c : cases) {
    TServiceStatusRecord status;
    status.CurrentState = c.State;
    status.WaitHint = c.WaitHint;
    EXPECT_EQ(NotifyMessage(status), c.Message);
  }
}

namespace {

// A datagram socket as systemd opens it: bound to a path, or to an
// abstract name (given with a leading '@').
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& address) : address_(address) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The name is copied without its terminator; sockaddr_un was zeroed, so the byte after a path
    // is already 0.
    std::memcpy(a.sun_path, address.data(), address.size());
    bool abstract = address[0] == '@';
    // An abstract name starts with a zero byte in place of '@'; for a path, an old socket file is
    // unlinked first so bind does not fail on it.
    if (abstract) a.sun_path[0] = '\0';
    else unlink(address.c_str());
    // The length counts a path's terminating zero but not for an abstract name, whose length must
    // be exact because every byte of it is part of the name.
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size() + (abstract ? 0 : 1));
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), length) == 0;
  }
  ~NotifySocket() {
    close(fd_);
    if (address_[0] != '@') unlink(address_.c_str());
  }
  bool Bound() const { return bound_; }
  // The next datagram within a second, "" when none came.
  std::string Receive() {
    pollfd p{fd_, POLLIN, 0};
    // Waits at most 1000 ms; a timeout or a poll error gives "".
    if (poll(&p, 1, 1000) != 1) return "";
    char buffer[4096];
    ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
  }

 private:
  std::string address_;
  int fd_ = -1;
  bool bound_ = false;
};

}  // namespace

TEST(SdNotify, ReachesASocketByPathOrByAbstractName) {
  const std::string tag = std::to_string(getpid());
  for (const std::string& address : {"/tmp/vesta-notify-" + tag, "@vesta-notify-" + tag}) {
    SCOPED_TRACE(address);
    NotifySocket socket(address);
    ASSERT_TRUE(socket.Bound());
    int error = 0;
    ASSERT_TRUE(SdNotify(address, "READY=1\nSTATUS=Running\n", error)) << std::strerror(error);
    EXPECT_EQ(socket.Receive(), "READY=1\nSTATUS=Running\n");
  }
}

TEST(SdNotify, WithoutASocketNothingIsSentAndABadOneIsAnError) {
  int error = 0;
  // An empty address means no service manager is listening, which counts as success.
  EXPECT_TRUE(SdNotify("", "READY=1\n", error)) << "no service manager listens";
  struct Case {
    std::string Address;
    int Error;
  } cases[] = {
      {"/tmp/vesta-nobody-listens-" + std::to_string(getpid()), ENOENT},
      {"relative/path", EAFNOSUPPORT},
      {"vsock:2:1234", EAFNOSUPPORT},
      {"/" + std::string(200, 'x'), ENAMETOOLONG},
  };
  for (const Case& c : cases) {
    error = 0;
    EXPECT_FALSE(SdNotify(c.Address, "READY=1\n", error)) << c.Address;
    EXPECT_EQ(error, c.Error) << c.Address;
  }
}

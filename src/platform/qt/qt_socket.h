#pragma once
// The TCP server socket: listening, and accepting into the epoll set that
// watches the clients.
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

#include "platform/qt/epoll_connections.h"
#include "platform/system/socket.h"

// A listening socket of our own: QTcpServer takes running out of file
// descriptors for a passing condition and retries accept() without pause.
class QtListener final : public IServerListener {
 public:
  static std::unique_ptr<QtListener> Listen(const std::string& bindAddress, int port,
                                            std::string& error);
  ~QtListener() override;
  int Port() const override { return port_; }

 private:
  QtListener(int fd, int port);
  void AcceptPending();
  void Pause(int error);
  bool TurnAwayNewest(int error);

  int fd_;
  int port_;
  std::shared_ptr<EpollHub> hub_ = std::make_shared<EpollHub>();
  std::unique_ptr<QSocketNotifier> notifier_;
  // Accepting is paused after a failure and tried again on this timer.
  QTimer retry_;
  bool paused_ = false;
  // Held in reserve for turning a connection away when descriptors run out.
  int spareFd_ = -1;
};

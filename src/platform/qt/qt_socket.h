#pragma once
// TCP listening and client connections over QTcpServer / QTcpSocket.
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

#include "platform/socket.h"

class QtConnection final : public IClientConnection {
 public:
  explicit QtConnection(QTcpSocket* socket);
  ~QtConnection() override;
  int Send(const uint8_t* data, int count) override;
  int64_t UnsentBytes() const override;
  int Receive(uint8_t* data, int count) override;
  int BytesWaiting() override;
  void LimitReceiveBuffer(int bytes) override;
  void Close() override;
  void Abort() override;
  std::string RemoteAddress() const override;

 private:
  // The server would delete its sockets with itself; each connection owns
  // its own instead, watched in case Qt deletes it first.
  QPointer<QTcpSocket> socket_;
  // Output is waiting for the system to take it.
  bool backedUp_ = false;
  // Taken once: every log line about the client names it.
  std::string remoteAddress_;
};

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

  int fd_;
  int port_;
  std::unique_ptr<QSocketNotifier> notifier_;
  // Accepting is paused after a failure and tried again on this timer.
  QTimer retry_;
  bool paused_ = false;
};

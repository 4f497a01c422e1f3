#pragma once
// The clients' TCP connections, watched by one epoll set that the Qt event
// loop watches through a single notifier: with hundreds of clients, a
// notifier per socket would have the loop poll every socket on every pass.
#include <QSocketNotifier>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/system/socket.h"

class EpollConnection;

class EpollHub : public std::enable_shared_from_this<EpollHub> {
 public:
  EpollHub();
  ~EpollHub();
  bool Valid() const { return epollFd_ >= 0; }
  // Takes an accepted, non-blocking socket.
  std::unique_ptr<EpollConnection> Adopt(int fd);

 private:
  friend class EpollConnection;
  uint64_t Register(EpollConnection* connection, int fd, uint32_t events);
  void Modify(uint64_t id, int fd, uint32_t events);
  void Unregister(uint64_t id, int fd);
  void Dispatch();

  int epollFd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  // By number, not pointer: a handler may destroy connections whose
  // events are still in the batch being dispatched.
  std::unordered_map<uint64_t, EpollConnection*> connections_;
  uint64_t nextId_ = 1;
};

class EpollConnection final : public IClientConnection {
 public:
  EpollConnection(std::shared_ptr<EpollHub> hub, int fd);
  ~EpollConnection() override;
  int Send(const uint8_t* data, int count) override;
  int64_t UnsentBytes() const override { return static_cast<int64_t>(out_.size() - outAt_); }
  int Receive(uint8_t* data, int count) override;
  int BytesWaiting() override { return static_cast<int>(in_.size()); }
  void LimitReceiveBuffer(int bytes) override;
  void Close() override;
  void Abort() override;
  std::string RemoteAddress() const override { return remoteAddress_; }

 private:
  friend class EpollHub;
  void Handle(uint32_t events);
  void ReadSome();
  void WriteSome();
  void Watch();
  void Release();
  void Lost(const std::string& reason);
  void EndInput();

  std::shared_ptr<EpollHub> hub_;
  int fd_;
  uint64_t id_ = 0;
  std::string remoteAddress_;
  std::vector<uint8_t> in_;
  std::vector<uint8_t> out_;
  size_t outAt_ = 0;
  size_t receiveLimit_ = 64 * 1024;
  uint32_t watched_ = 0;
  uint32_t lastEvents_ = 0;
  bool inputEnded_ = false;
};

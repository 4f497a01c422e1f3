/*
 * Listeners register by port in VirtualNetwork while they live. Connect makes a VirtualClient,
 * gives it the listener's post function and posts OnAccept with a new VirtualConnection, which is
 * the server's end. Both ends share the client's buffers: the test's Send fills toServer_, which
 * Receive drains. The connection's Send moves bytes into fromServer_ at once, or keeps them in
 * unsent_ while the client is not reading. Each event for the server is posted and checks server_
 * when it runs.
 */
#include "platform/virtual/virtual_socket.h"

#include <algorithm>

class VirtualConnection final : public IClientConnection {
 public:
  VirtualConnection(std::shared_ptr<VirtualClient> client, std::string address)
      : client_(std::move(client)), address_(std::move(address)) {
    // The client points back to at most one connection; the destructor clears that pointer only if
    // it still points here.
    client_->server_ = this;
  }
  ~VirtualConnection() override {
    if (client_->server_ == this) client_->server_ = nullptr;
  }
  int Send(const uint8_t* data, int count) override {
    // After Close, Abort or the client's Disconnect, sending returns -1 and queues nothing.
    if (!client_->connected_) return -1;
    unsent_.insert(unsent_.end(), data, data + count);
    Deliver();
    return count;
  }
  int64_t UnsentBytes() const override { return static_cast<int64_t>(unsent_.size()); }
  int Receive(uint8_t* data, int count) override {
    // BytesWaiting applies the receive limit: with a limit of 4 and 10 bytes queued, one call
    // takes at most 4.
    const int wanted = std::min(count, BytesWaiting());
    int n = 0;
    while (n < wanted) {
      data[n++] = client_->toServer_.front();
      client_->toServer_.pop_front();
    }
    return n;
  }
  int BytesWaiting() override {
    int waiting = static_cast<int>(client_->toServer_.size());
    // A limit of 0 or less means no limit.
    return limit_ > 0 ? std::min(waiting, limit_) : waiting;
  }
  void LimitReceiveBuffer(int bytes) override { limit_ = bytes; }
  // Close keeps the bytes in unsent_, so a client that starts reading again still receives them.
  void Close() override { client_->connected_ = false; }
  // Unlike Close, Abort also drops the bytes still waiting unsent.
  void Abort() override {
    unsent_.clear();
    client_->connected_ = false;
  }
  std::string RemoteAddress() const override { return address_; }

  // The client reads again: what waited goes to it, and the server hears
  // that the output has drained.
  void Deliver() {
    if (!client_->reading_ || unsent_.empty()) return;
    client_->fromServer_.insert(client_->fromServer_.end(), unsent_.begin(), unsent_.end());
    unsent_.clear();
  }

 private:
  std::shared_ptr<VirtualClient> client_;
  std::string address_;
  std::vector<uint8_t> unsent_;
  int limit_ = 0;
};

class VirtualListener final : public IServerListener {
 public:
  VirtualListener(VirtualNetwork& net, int port, PostFn post)
      : net_(net), port_(port), post_(std::move(post)) {
    net_.listeners_[port] = this;
  }
  ~VirtualListener() override { net_.listeners_.erase(port_); }
  int Port() const override { return port_; }
  PostFn& Post() { return post_; }

 private:
  VirtualNetwork& net_;
  int port_;
  PostFn post_;
};

void VirtualClient::Send(const std::vector<uint8_t>& bytes) {
  toServer_.insert(toServer_.end(), bytes.begin(), bytes.end());
  // Checked when the posted function runs: nothing is raised if the connection is gone or the
  // bytes were already read.
  post_([this] {
    if (server_ && server_->OnReadable && !toServer_.empty()) server_->OnReadable();
  });
}

std::vector<uint8_t> VirtualClient::TakeReceived() {
  std::vector<uint8_t> out;
  out.swap(fromServer_);
  return out;
}

void VirtualClient::Disconnect() {
  connected_ = false;
  post_([this] {
    if (server_ && server_->OnDisconnected) server_->OnDisconnected();
  });
}

void VirtualClient::ShutdownWrite() {
  post_([this] {
    if (!server_) return;
    // Waiting bytes are offered first. server_ is checked again because the OnReadable handler may
    // have destroyed the connection.
    if (!toServer_.empty() && server_->OnReadable) server_->OnReadable();
    if (!server_) return;
    // A server with no OnInputEnded gets the end as a disconnection.
    if (server_->OnInputEnded) {
      server_->OnInputEnded();
    } else if (server_->OnDisconnected) {
      server_->OnDisconnected();
    }
  });
}

void VirtualClient::SetReading(bool reading) {
  reading_ = reading;
  // Nothing is delivered or posted when reading stops, when no connection exists or when nothing
  // waits unsent.
  if (!reading || !server_ || server_->UnsentBytes() == 0) return;
  server_->Deliver();
  post_([this] {
    if (server_ && server_->OnWritable) server_->OnWritable();
  });
}

std::unique_ptr<IServerListener> VirtualNetwork::Listen(int port, std::string& error, PostFn post) {
  bool taken = std::find(TakenPorts.begin(), TakenPorts.end(), port) != TakenPorts.end();
  if (taken || listeners_.count(port)) {
    error = "Address already in use";
    return nullptr;
  }
  return std::make_unique<VirtualListener>(*this, port, std::move(post));
}

std::shared_ptr<VirtualClient> VirtualNetwork::Connect(int port, const std::string& fromAddress) {
  auto it = listeners_.find(port);
  if (it == listeners_.end()) return nullptr;
  auto client = std::make_shared<VirtualClient>();
  VirtualListener* listener = it->second;
  client->post_ = listener->Post();
  // The connection is made only when the posted function runs, and only if the listener has
  // OnAccept. Until then the client's server_ stays null, so its events find no server.
  listener->Post()([listener, client, fromAddress] {
    if (listener->OnAccept) listener->OnAccept(std::make_unique<VirtualConnection>(client, fromAddress));
  });
  return client;
}

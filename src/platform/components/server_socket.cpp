/*
 * Wraps the backend's listener and its connections as clients keyed by handles that start at 1000
 * and only grow. Connection callbacks capture the handle rather than the object and look it up
 * each time, so events for a removed client are ignored. Finish, Drop and the connection's own
 * disconnect all lead to Disconnected, which updates the per-address counts and moves the client
 * to retired_. Retired clients are freed at the next accept, at a live client's read, or at Close.
 */
#include "platform/components/server_socket.h"

#include "platform/core/application.h"

int TCustomWinSocket::SendBuf(const uint8_t* data, int count) {
  // A dropped client returns -1 without touching its connection.
  if (Dropped) return -1;
  int sent = connection_->Send(data, count);
  // Exceeding the backlog drops the client even though the bytes were queued: 60 KiB waiting plus
  // 8 KiB more passes 64 KiB and returns -1.
  if (sent >= 0 && connection_->UnsentBytes() <= kMaxUnsentBytes) return sent;
  Drop();
  return -1;
}

void TCustomWinSocket::Finish() {
  if (Dropped) return;
  connection_->Close();
  // The server's OnDrop runs Disconnected, which retires the client before Dropped is set here.
  if (OnDrop) OnDrop();
  Dropped = true;
}

void TCustomWinSocket::Drop() {
  if (Dropped) return;
  connection_->Abort();
  if (OnDrop) OnDrop();
  Dropped = true;
}

void TServerSocket::Open() {
  if (listener_) return;
  std::string error;
  auto listener = Application->Backend().Listen(BindAddress, Port, error);
  // On failure listener_ stays empty, so Open can be called again.
  if (!listener) throw ESocketError(error);
  listener->OnAccept = [this](std::unique_ptr<IClientConnection> c) { Accept(std::move(c)); };
  listener->OnAcceptPaused = [this](const std::string& reason) {
    if (OnAcceptPaused) OnAcceptPaused(reason);
  };
  listener->OnAcceptResumed = [this] {
    if (OnAcceptResumed) OnAcceptResumed();
  };
  listener->OnTurnedAway = [this](const std::string& reason) {
    if (OnTurnedAway) OnTurnedAway(reason);
  };
  listener_ = std::move(listener);
  if (OnListen) OnListen();
}

void TServerSocket::Close() {
  // Retired clients go first; clients_ is emptied after each connection is asked to close.
  retired_.clear();
  for (auto& [handle, client] : clients_) client->Close();
  clients_.clear();
  perAddress_.clear();
  listener_.reset();
}

int TServerSocket::ConnectionsFrom(const std::string& address) const {
  auto it = perAddress_.find(address);
  return it == perAddress_.end() ? 0 : it->second;
}

int TServerSocket::CloseIdle(int64_t idleMs) {
  const int64_t now = Application->MonotonicMs();
  std::vector<TCustomWinSocket*> idle;
  for (auto& [handle, client] : clients_)
    if (!client->InputEnded && now - client->LastReceivedMs >= idleMs) idle.push_back(client.get());
  // Finishing happens after the loop because Finish can erase the client from clients_ while it is
  // being walked.
  for (TCustomWinSocket* client : idle) client->Finish();
  return static_cast<int>(idle.size());
}

TCustomWinSocket* TServerSocket::FindClient(int handle) {
  auto it = clients_.find(handle);
  return it == clients_.end() ? nullptr : it->second.get();
}

std::vector<const TCustomWinSocket*> TServerSocket::Clients() const {
  // Handles grow with each connection, so their order is the order of arrival.
  std::vector<const TCustomWinSocket*> clients;
  clients.reserve(clients_.size());
  for (const auto& [handle, socket] : clients_) clients.push_back(socket.get());
  return clients;
}

void TServerSocket::Accept(std::unique_ptr<IClientConnection> connection) {
  retired_.clear();
  if (OnGetSocket) OnGetSocket();
  // Handles are never reused, so a late answer for a gone client finds nothing.
  int handle = nextHandle_++;
  // MaxReceive 4096 allows 4097 bytes, so a request longer than the limit can be told apart from
  // one that fills it exactly.
  if (MaxReceive > 0) connection->LimitReceiveBuffer(MaxReceive + 1);
  auto socket = std::make_unique<TCustomWinSocket>(handle, std::move(connection));
  TCustomWinSocket& s = *socket;
  s.ConnectedAtMs = s.LastReceivedMs = Application->MonotonicMs();
  IClientConnection& c = s.Connection();
  c.OnReadable = [this, handle] {
    TCustomWinSocket* client = FindClient(handle);
    if (!client) return;
    // A live client's event runs from the loop, never inside a retired
    // connection's own: the retired ones can go now.
    retired_.clear();
    client->LastReceivedMs = Application->MonotonicMs();
    if (OnClientRead) OnClientRead(*client);
  };
  c.OnInputEnded = [this, handle] { InputEnded(handle); };
  c.OnWritable = [this, handle] {
    if (auto* client = FindClient(handle); client && OnClientWrite) OnClientWrite(*client);
  };
  c.OnError = [this, handle](const std::string& reason) { ClientError(handle, reason); };
  c.OnDisconnected = [this, handle] { Disconnected(handle); };
  // Finish and Drop reach Disconnected through OnDrop, just like a disconnect reported by the
  // connection.
  s.OnDrop = [this, handle] { Disconnected(handle); };
  // Counted before the client is stored; Disconnected takes the count back.
  ++perAddress_[s.RemoteAddress()];
  clients_[handle] = std::move(socket);
  if (OnClientConnect) OnClientConnect(s);
  if (OnAccept) OnAccept();
}

void TServerSocket::ClientError(int handle, const std::string& reason) {
  TCustomWinSocket* client = FindClient(handle);
  if (!client) return;
  // errorCode starts at 1, so a missing handler, or one that leaves it non-zero, raises
  // ESocketError.
  int errorCode = 1;
  if (OnClientError) OnClientError(*client, reason, errorCode);
  if (errorCode != 0) throw ESocketError(reason);
}

void TServerSocket::InputEnded(int handle) {
  TCustomWinSocket* client = FindClient(handle);
  // Only the first end-of-input for a client is acted on.
  if (!client || client->InputEnded) return;
  client->InputEnded = true;
  if (OnClientEndOfInput) {
    OnClientEndOfInput(*client);
  } else {
    client->Finish();
  }
}

void TServerSocket::Disconnected(int handle) {
  auto it = clients_.find(handle);
  if (it == clients_.end()) return;
  // Marking it dropped makes later SendBuf, Finish and Drop calls on it do nothing.
  it->second->Dropped = true;
  if (auto count = perAddress_.find(it->second->RemoteAddress()); count != perAddress_.end())
    if (--count->second <= 0) perAddress_.erase(count);
  if (OnClientDisconnect) OnClientDisconnect(*it->second);
  // The connection object may still be on the stack of its own event or of
  // a caller holding it: it is released at the next accept or at Close.
  retired_.push_back(std::move(it->second));
  clients_.erase(it);
}

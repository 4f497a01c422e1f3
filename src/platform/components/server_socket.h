#pragma once
// TServerSocket: the non-blocking TCP server the clients connect to, with
// the events of the class library's server socket. Opening raises
// ESocketError when the port cannot be listened on.
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/system/socket.h"

class ESocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One connected client. Its handle is its identity: numbers are never
// reused while the program runs, so an answer for a client that has gone
// can never reach a newer connection.
class TCustomWinSocket {
 public:
  // A client whose unsent answers pass this is not reading them.
  static constexpr int64_t kMaxUnsentBytes = 64 * 1024;

  TCustomWinSocket(int handle, std::unique_ptr<IClientConnection> connection)
      : handle_(handle), connection_(std::move(connection)) {}
  int SocketHandle() const { return handle_; }
  std::string RemoteAddress() const { return connection_->RemoteAddress(); }
  int ReceiveLength() { return connection_->BytesWaiting(); }
  int ReceiveBuf(uint8_t* data, int count) { return connection_->Receive(data, count); }
  // Queues the bytes whole. Returns -1, and drops the connection, when it
  // has failed or its unsent output has passed kMaxUnsentBytes.
  int SendBuf(const uint8_t* data, int count);
  void Close() { connection_->Close(); }
  // Closes after the queued output has gone; the server forgets the client.
  void Finish();
  // Closes at once, dropping unsent output; the server forgets the client.
  void Drop();
  IClientConnection& Connection() { return *connection_; }
  // The user-data slot.
  int32_t Data = 0;
  // Set once the server has let the connection go.
  bool Dropped = false;
  // The peer shut down its sending side; nothing more is read from it.
  bool InputEnded = false;
  // When it connected and when it last sent something (monotonic ms).
  int64_t ConnectedAtMs = 0;
  int64_t LastReceivedMs = 0;
  // Requests read from it.
  uint64_t Requests = 0;
  std::function<void()> OnDrop;

 private:
  int handle_;
  std::unique_ptr<IClientConnection> connection_;
};

class TServerSocket {
 public:
  using SocketEvent = std::function<void(TCustomWinSocket&)>;

  ~TServerSocket() { Close(); }
  int Port = 1234;
  // The address to listen on; empty for every interface.
  std::string BindAddress;
  // When not 0, a connection holds at most this many received bytes plus
  // one, so that a longer request shows as longer.
  int MaxReceive = 0;

  bool Active() const { return listener_ != nullptr; }
  void Open();
  void Close();

  int ActiveConnections() const { return static_cast<int>(clients_.size()); }
  // Connections from one remote address.
  int ConnectionsFrom(const std::string& address) const;
  TCustomWinSocket* FindClient(int handle);
  // The connected clients, oldest first.
  std::vector<const TCustomWinSocket*> Clients() const;
  // Finishes the connections that have sent nothing for idleMs (those
  // that ended their input wait for their answers instead); returns how
  // many.
  int CloseIdle(int64_t idleMs);

  std::function<void()> OnListen;
  std::function<void()> OnAccept;
  std::function<void()> OnGetSocket;
  SocketEvent OnClientConnect;
  SocketEvent OnClientRead;
  SocketEvent OnClientWrite;
  SocketEvent OnClientDisconnect;
  // errorCode is 0 unless a handler leaves it set, which raises ESocketError.
  std::function<void(TCustomWinSocket&, const std::string& reason, int& errorCode)> OnClientError;
  std::function<void(const std::string& reason)> OnAcceptPaused;
  std::function<void()> OnAcceptResumed;
  std::function<void(const std::string& reason)> OnTurnedAway;
  // The peer shut down its sending side. Without a handler the connection
  // is closed.
  SocketEvent OnClientEndOfInput;

 private:
  void Accept(std::unique_ptr<IClientConnection> connection);
  void Disconnected(int handle);
  void ClientError(int handle, const std::string& reason);
  std::unique_ptr<IServerListener> listener_;
  void InputEnded(int handle);
  std::map<int, std::unique_ptr<TCustomWinSocket>> clients_;
  std::unordered_map<std::string, int> perAddress_;
  std::vector<std::unique_ptr<TCustomWinSocket>> retired_;
  int nextHandle_ = 1000;
};

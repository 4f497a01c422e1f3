#pragma once
// Listening and connected TCP sockets as the backends offer them to
// TServerSocket. All calls and events happen on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class IClientConnection {
 public:
  virtual ~IClientConnection() = default;
  // Queues the bytes whole in the connection's own output buffer and starts
  // sending them; returns count, or -1 when the connection has failed.
  // Never raises SIGPIPE.
  virtual int Send(const uint8_t* data, int count) = 0;
  // Bytes queued by Send that the system has not taken yet.
  virtual int64_t UnsentBytes() const = 0;
  // Reads what has arrived, at most count bytes, without blocking.
  virtual int Receive(uint8_t* data, int count) = 0;
  virtual int BytesWaiting() = 0;
  // Holds at most bytes of received data; the rest waits in the system
  // (and so, past its window, at the sender).
  virtual void LimitReceiveBuffer(int bytes) = 0;
  // Closes after the queued output has gone.
  virtual void Close() = 0;
  // Closes at once, dropping queued output.
  virtual void Abort() = 0;
  virtual std::string RemoteAddress() const = 0;

  std::function<void()> OnReadable;
  // The output buffer has drained after the system could not take it all.
  std::function<void()> OnWritable;
  std::function<void(const std::string& reason)> OnError;
  std::function<void()> OnDisconnected;
  // The peer shut down its sending side; what it sent before has been
  // read, and answers may still go to it. Without a handler the
  // connection counts as gone (OnDisconnected).
  std::function<void()> OnInputEnded;
};

class IServerListener {
 public:
  virtual ~IServerListener() = default;
  virtual int Port() const = 0;
  std::function<void(std::unique_ptr<IClientConnection>)> OnAccept;
  // Accepting stopped (out of file descriptors, say); the listener retries
  // by itself and reports OnAcceptResumed with the next connection taken.
  std::function<void(const std::string& reason)> OnAcceptPaused;
  std::function<void()> OnAcceptResumed;
  // Out of file descriptors: the newest connection was taken and closed at
  // once, so that the listen queue keeps moving for the others.
  std::function<void(const std::string& reason)> OnTurnedAway;
};

#pragma once
// A small read-only HTTP service as the backends offer it: the system says
// how to answer a request and who may connect; the backend owns the
// sockets and calls Handle on the main thread, one request at a time.
#include <functional>
#include <string>

struct THttpRequest {
  std::string Method;  // "GET", "HEAD", ...
  std::string Path;    // without the query
  std::string RemoteAddress;
};

struct THttpResponse {
  int Status = 200;
  std::string ContentType = "text/plain; charset=utf-8";
  std::string Body;
};

struct THttpService {
  std::function<THttpResponse(const THttpRequest&)> Handle;
  // Whether a connection from this address is served; others are closed
  // as they come, before a byte is read.
  std::function<bool(const std::string& address)> Admits;
  // Bounds on what a watcher may hold: connections at once, the bytes of
  // one request (its headers included), and the silence of a connection.
  int MaxConnections = 16;
  int MaxRequestBytes = 8192;
  int IdleTimeoutMs = 30000;
};

// Listening; destroying it closes the port and every connection.
class IHttpServer {
 public:
  virtual ~IHttpServer() = default;
  virtual int Port() const = 0;
};

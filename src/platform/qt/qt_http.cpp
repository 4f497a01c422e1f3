#include "platform/qt/qt_http.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtHttpServer/QAbstractHttpServer>
#include <QtHttpServer/QHttpServerRequest>
#include <QtHttpServer/QHttpServerResponder>
#include <map>
#include <unistd.h>

#include "platform/system/utf8_text.h"

namespace {

// An IPv4 peer of a dual-stack socket as the allow list writes it.
std::string PeerText(const QHostAddress& address) {
  bool v4 = false;
  const quint32 ip = address.toIPv4Address(&v4);
  return (v4 ? QHostAddress(ip) : address).toString().toStdString();
}

std::string MethodName(QHttpServerRequest::Method method) {
  switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
  }
}

// Takes the connections and keeps the bounds: who, how many, how much one
// request may hold, how long a connection may stay silent. A connection
// past a bound is aborted; the HTTP server then lets it go.
class BoundedTcpServer final : public QTcpServer {
 public:
  BoundedTcpServer(const THttpService& service, QObject* parent) : QTcpServer(parent), service_(service) {}
  // The socket's next request is counted afresh.
  void RequestAnswered(QTcpSocket* socket) {
    if (auto it = received_.find(socket); it != received_.end()) it->second = 0;
  }

 protected:
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
      ::close(static_cast<int>(descriptor));
      delete socket;
      return;
    }
    const bool admitted = service_.Admits == nullptr || service_.Admits(PeerText(socket->peerAddress()));
    if (!admitted || static_cast<int>(received_.size()) >= service_.MaxConnections) {
      socket->abort();
      socket->deleteLater();
      return;
    }
    Watch(socket);
    addPendingConnection(socket);
  }

 private:
  void Watch(QTcpSocket* socket) {
    received_[socket] = 0;
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(service_.IdleTimeoutMs);
    connect(idle, &QTimer::timeout, socket, &QTcpSocket::abort);
    idle->start();
    // Connected before the HTTP server's own handler, so this one sees the
    // bytes first and can cut a request off before it is parsed.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, idle] {
      idle->start();
      qint64& received = received_[socket];
      received += socket->bytesAvailable();
      if (received > service_.MaxRequestBytes) socket->abort();
    });
    auto forget = [this, socket] { received_.erase(socket); };
    connect(socket, &QTcpSocket::disconnected, this, forget);
    connect(socket, &QObject::destroyed, this, forget);
  }

  const THttpService& service_;
  // The open connections and the bytes of the request each is reading.
  std::map<QTcpSocket*, qint64> received_;
};

class ServiceHttpServer final : public QAbstractHttpServer {
 public:
  explicit ServiceHttpServer(const THttpService& service)
      : service_(service), tcp_(new BoundedTcpServer(service, this)) {}
  // The server binds it, and it goes with the server.
  BoundedTcpServer& Tcp() { return *tcp_; }

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    const THttpResponse answer = service_.Handle(
        {MethodName(request.method()), request.url().path().toStdString(), PeerText(request.remoteAddress())});
    auto responder = makeResponder(request, socket);
    // Nothing on the pages runs or loads anything, even text that slipped
    // past the escaping.
    responder.write(QByteArray::fromStdString(answer.Body),
                    {{"Content-Type", QByteArray::fromStdString(answer.ContentType)},
                     {"Cache-Control", "no-store"},
                     {"X-Content-Type-Options", "nosniff"},
                     {"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'"}},
                    static_cast<QHttpServerResponder::StatusCode>(answer.Status));
    tcp_->RequestAnswered(socket);
    return true;
  }
  // Every request is handled above.
  void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

 private:
  const THttpService& service_;
  BoundedTcpServer* tcp_;
};

class QtHttpServer final : public IHttpServer {
 public:
  explicit QtHttpServer(THttpService service)
      : service_(std::move(service)), http_(std::make_unique<ServiceHttpServer>(service_)) {}
  ~QtHttpServer() override { http_->Tcp().close(); }
  bool Listen(const QHostAddress& address, int port, std::string& error) {
    if (!http_->Tcp().listen(address, static_cast<quint16>(port))) {
      error = http_->Tcp().errorString().toStdString();
      return false;
    }
    http_->bind(&http_->Tcp());
    return true;
  }
  int Port() const override { return http_->Tcp().serverPort(); }

 private:
  THttpService service_;
  std::unique_ptr<ServiceHttpServer> http_;
};

}  // namespace

std::unique_ptr<IHttpServer> ServeQtHttp(const std::string& bindAddress, int port, THttpService service,
                                         std::string& error) {
  QHostAddress address;
  if (!address.setAddress(QString::fromStdString(bindAddress))) {
    error = "invalid address " + EchoedText(bindAddress);
    return nullptr;
  }
  if (port < 0 || port > 65535) {
    error = "invalid TCP port " + std::to_string(port);
    return nullptr;
  }
  auto server = std::make_unique<QtHttpServer>(std::move(service));
  if (!server->Listen(address, port, error)) return nullptr;
  return server;
}

#include "platform/qt/qt_socket.h"

namespace {
// How soon a listener that ran out of descriptors tries again.
constexpr int kAcceptRetryMs = 500;
}  // namespace

QtConnection::QtConnection(QTcpSocket* socket) : socket_(socket) {
  socket_->setParent(nullptr);
  QObject::connect(socket_, &QTcpSocket::readyRead, [this] {
    if (OnReadable) OnReadable();
  });
  QObject::connect(socket_, &QTcpSocket::bytesWritten, [this] {
    if (!backedUp_ || socket_->bytesToWrite() > 0) return;
    backedUp_ = false;
    if (OnWritable) OnWritable();
  });
  QObject::connect(socket_, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError e) {
    // The peer closing is an ordinary disconnect, not an error.
    if (e == QAbstractSocket::RemoteHostClosedError) return;
    if (OnError) OnError(socket_->errorString().toStdString());
  });
  QObject::connect(socket_, &QTcpSocket::disconnected, [this] {
    if (OnDisconnected) OnDisconnected();
  });
}

QtConnection::~QtConnection() {
  if (!socket_) return;
  socket_->disconnect();
  socket_->abort();
  socket_->deleteLater();
}

int QtConnection::Send(const uint8_t* data, int count) {
  if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return -1;
  if (socket_->write(reinterpret_cast<const char*>(data), count) != count) return -1;
  // Hand it to the system now rather than at the next loop pass.
  socket_->flush();
  if (socket_->bytesToWrite() > 0) backedUp_ = true;
  return count;
}

int64_t QtConnection::UnsentBytes() const { return socket_ ? socket_->bytesToWrite() : 0; }

int QtConnection::Receive(uint8_t* data, int count) {
  if (!socket_) return 0;
  auto n = socket_->read(reinterpret_cast<char*>(data), count);
  return n < 0 ? 0 : static_cast<int>(n);
}

int QtConnection::BytesWaiting() { return socket_ ? static_cast<int>(socket_->bytesAvailable()) : 0; }

void QtConnection::LimitReceiveBuffer(int bytes) {
  if (socket_) socket_->setReadBufferSize(bytes);
}

void QtConnection::Close() {
  if (socket_) socket_->disconnectFromHost();
}

void QtConnection::Abort() {
  if (socket_) socket_->abort();
}

std::string QtConnection::RemoteAddress() const {
  if (!socket_) return "";
  QHostAddress a = socket_->peerAddress();
  bool isV4 = false;
  quint32 v4 = a.toIPv4Address(&isV4);
  return isV4 ? QHostAddress(v4).toString().toStdString() : a.toString().toStdString();
}

QtListener::QtListener() : server_(std::make_unique<QTcpServer>()) {
  retry_.setSingleShot(true);
  retry_.setInterval(kAcceptRetryMs);
  QObject::connect(&retry_, &QTimer::timeout, [this] { server_->resumeAccepting(); });
  QObject::connect(server_.get(), &QTcpServer::newConnection, [this] { TakePendingConnections(); });
  QObject::connect(server_.get(), &QTcpServer::acceptError, [this] { AcceptFailed(); });
}

std::unique_ptr<QtListener> QtListener::Listen(const std::string& bindAddress, int port,
                                               std::string& error) {
  if (port < 0 || port > 65535) {
    error = "invalid TCP port " + std::to_string(port);
    return nullptr;
  }
  QHostAddress address(QHostAddress::Any);
  if (!bindAddress.empty() && !address.setAddress(QString::fromStdString(bindAddress))) {
    error = "invalid address " + bindAddress;
    return nullptr;
  }
  std::unique_ptr<QtListener> listener(new QtListener());
  if (!listener->server_->listen(address, static_cast<quint16>(port))) {
    error = listener->server_->errorString().toStdString();
    return nullptr;
  }
  return listener;
}

void QtListener::TakePendingConnections() {
  if (paused_) {
    paused_ = false;
    if (OnAcceptResumed) OnAcceptResumed();
  }
  while (QTcpSocket* s = server_->nextPendingConnection()) {
    auto connection = std::make_unique<QtConnection>(s);
    if (OnAccept) OnAccept(std::move(connection));
  }
}

void QtListener::AcceptFailed() {
  // QTcpServer has paused itself; the connection waits in the backlog.
  if (!paused_) {
    paused_ = true;
    if (OnAcceptPaused) OnAcceptPaused(server_->errorString().toStdString());
  }
  retry_.start();
}

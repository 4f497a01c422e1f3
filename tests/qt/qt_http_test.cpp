// The HTTP service of the Qt backend over real TCP on 127.0.0.1: requests
// answered on the loop's thread, and the bounds on who connects, how many,
// how much a request may hold and how long a connection may stay silent.
// Each test runs in a process of its own (one Qt application each); its
// client runs in a thread while the loop serves.
#include "platform/qt/qt_backend.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

// One connection of the test's client, with blocking reads bounded in time.
class HttpConnection {
 public:
  explicit HttpConnection(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~HttpConnection() { close(fd_); }
  bool Connected() const { return connected_; }
  bool Send(const std::string& bytes) {
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // One whole response (headers and the body its Content-Length names), or
  // what came before the peer closed or the time ran out.
  std::string Response(std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!Complete() && std::chrono::steady_clock::now() < deadline) {
      if (!ReadSome()) break;
    }
    const size_t end = Complete() ? ResponseLength() : buffer_.size();
    std::string response = buffer_.substr(0, end);
    buffer_.erase(0, end);
    return response;
  }
  // Whether the server closed the connection within the time.
  bool ClosedByPeer(std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline)
      if (!ReadSome()) return closed_;
    return false;
  }
  const std::string& Unread() const { return buffer_; }

 private:
  // False once the peer closed (or the read failed).
  bool ReadSome() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) return true;
    char buf[4096];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    buffer_.append(buf, static_cast<size_t>(n));
    return true;
  }
  size_t ResponseLength() const {
    const size_t headersEnd = buffer_.find("\r\n\r\n");
    if (headersEnd == std::string::npos) return std::string::npos;
    const size_t at = buffer_.find("Content-Length: ");
    const size_t length = at < headersEnd ? std::stoul(buffer_.substr(at + 16)) : 0;
    return headersEnd + 4 + length;
  }
  bool Complete() const {
    const size_t length = ResponseLength();
    return length != std::string::npos && buffer_.size() >= length;
  }
  int fd_;
  bool connected_ = false;
  bool closed_ = false;
  std::string buffer_;
};

std::string Get(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

class QtHttp : public ::testing::Test {
 protected:
  QtHttp() : backend_(argc_, argv_, false) {}

  // Serves with the service's defaults unless changed, answering as the
  // test says; records on which thread and how often it was asked.
  void Serve(THttpService service = {}) {
    service.Handle = [this](const THttpRequest& request) {
      ++handled_;
      onLoopThread_ = onLoopThread_ && std::this_thread::get_id() == loopThread_;
      lastRequest_ = request;
      if (request.Path == "/down") return THttpResponse{503, "text/plain; charset=utf-8", "line failed\n"};
      if (request.Path != "/") return THttpResponse{404, "text/plain; charset=utf-8", "not found\n"};
      return THttpResponse{200, "text/html; charset=utf-8", "<p>page</p>"};
    };
    std::string error;
    server_ = backend_.ServeHttp("127.0.0.1", 0, std::move(service), error);
    ASSERT_TRUE(server_) << error;
    port_ = server_->Port();
  }
  // Runs the client in a thread while the loop serves; bounded in time.
  void WithClient(const std::function<void()>& client) {
    std::thread thread([&] {
      client();
      backend_.Post([this] { backend_.Quit(0); });
    });
    QTimer::singleShot(30000, [this] { backend_.Quit(1); });
    backend_.Run();
    thread.join();
  }

  static inline char name_[] = "qt_http_tests";
  static inline char* argv_[] = {name_, nullptr};
  static inline int argc_ = 1;
  QtBackend backend_;
  std::unique_ptr<IHttpServer> server_;
  int port_ = 0;
  std::atomic<int> handled_{0};
  bool onLoopThread_ = true;
  std::thread::id loopThread_ = std::this_thread::get_id();
  THttpRequest lastRequest_;
};

}  // namespace

TEST_F(QtHttp, AnswersOnTheLoopThreadWithTheStatusTypeAndGuardingHeaders) {
  Serve();
  struct Case {
    std::string Path;
    std::string StatusLine;
  };
  const Case cases[] = {{"/", "HTTP/1.1 200 OK"}, {"/down", "HTTP/1.1 503"}, {"/elsewhere", "HTTP/1.1 404"}};
  std::vector<std::string> responses;
  WithClient([&] {
    for (const auto& c : cases) {
      HttpConnection connection(port_);
      connection.Send(Get(c.Path));
      responses.push_back(connection.Response());
    }
  });
  ASSERT_EQ(responses.size(), std::size(cases));
  for (size_t i = 0; i < responses.size(); ++i)
    EXPECT_EQ(responses[i].rfind(cases[i].StatusLine, 0), 0u) << responses[i];
  for (const char* header : {"Content-Type: text/html; charset=utf-8", "Cache-Control: no-store",
                             "X-Content-Type-Options: nosniff", "Content-Security-Policy: default-src 'none'"})
    EXPECT_NE(responses[0].find(header), std::string::npos) << header << "\n" << responses[0];
  EXPECT_NE(responses[0].find("\r\n\r\n<p>page</p>"), std::string::npos);
  EXPECT_TRUE(onLoopThread_);
  EXPECT_EQ(lastRequest_.Method, "GET");
  EXPECT_EQ(lastRequest_.RemoteAddress, "127.0.0.1");
}

TEST_F(QtHttp, OneConnectionServesManyRequestsEachWithinTheBound) {
  THttpService service;
  service.MaxRequestBytes = 200;
  Serve(service);
  int answered = 0;
  WithClient([&] {
    HttpConnection connection(port_);
    // Together far more than the bound, each well within it.
    for (int i = 0; i < 30; ++i) {
      if (!connection.Send(Get("/"))) break;
      answered += connection.Response().rfind("HTTP/1.1 200", 0) == 0;
    }
  });
  EXPECT_EQ(answered, 30);
}

TEST_F(QtHttp, ARequestLargerThanTheBoundIsCutOffUnanswered) {
  THttpService service;
  service.MaxRequestBytes = 1000;
  Serve(service);
  bool closed = false;
  std::string unread;
  WithClient([&] {
    HttpConnection connection(port_);
    connection.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Fill: " + std::string(20000, 'x') + "\r\n\r\n");
    closed = connection.ClosedByPeer();
    unread = connection.Unread();
  });
  EXPECT_TRUE(closed);
  EXPECT_EQ(unread.find("200 OK"), std::string::npos) << unread;
  EXPECT_EQ(handled_, 0);
}

TEST_F(QtHttp, ConnectionsPastTheBoundAreClosedAsTheyCome) {
  THttpService service;
  service.MaxConnections = 3;
  Serve(service);
  bool extraClosed = false;
  std::vector<std::string> answers;
  WithClient([&] {
    std::vector<std::unique_ptr<HttpConnection>> held;
    for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<HttpConnection>(port_));
    // The held ones are taken before the next one comes.
    held.back()->Send(Get("/"));
    answers.push_back(held.back()->Response());
    HttpConnection extra(port_);
    extraClosed = extra.ClosedByPeer(2s);
    held.pop_back();
    std::this_thread::sleep_for(200ms);
    HttpConnection next(port_);
    next.Send(Get("/"));
    answers.push_back(next.Response());
  });
  EXPECT_TRUE(extraClosed);
  ASSERT_EQ(answers.size(), 2u);
  for (const auto& a : answers) EXPECT_EQ(a.rfind("HTTP/1.1 200", 0), 0u) << a;
}

TEST_F(QtHttp, AnAddressNotAdmittedIsClosedBeforeAByteIsRead) {
  THttpService service;
  service.Admits = [](const std::string& address) { return address != "127.0.0.1"; };
  Serve(service);
  bool closed = false;
  WithClient([&] {
    HttpConnection connection(port_);
    connection.Send(Get("/"));
    closed = connection.ClosedByPeer();
  });
  EXPECT_TRUE(closed);
  EXPECT_EQ(handled_, 0);
}

TEST_F(QtHttp, ASilentConnectionIsClosedAfterTheIdleTime) {
  THttpService service;
  service.IdleTimeoutMs = 300;
  Serve(service);
  bool closed = false;
  std::chrono::steady_clock::duration took{};
  WithClient([&] {
    const auto start = std::chrono::steady_clock::now();
    HttpConnection connection(port_);
    closed = connection.ClosedByPeer(5s);
    took = std::chrono::steady_clock::now() - start;
  });
  EXPECT_TRUE(closed);
  EXPECT_GE(took, 250ms);
}

TEST_F(QtHttp, AnAddressThatIsNoneOrAPortTakenIsRefusedWithTheReason) {
  Serve();
  struct Case {
    std::string Bind;
    int Port;
    std::string Error;
  };
  const Case cases[] = {{"localhost", 0, "invalid address localhost"},
                        {"127.0.0.1", port_, "The bound address is already in use"},
                        {"127.0.0.1", 70000, "invalid TCP port 70000"}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(backend_.ServeHttp(c.Bind, c.Port, {}, error), nullptr) << c.Bind;
    EXPECT_EQ(error, c.Error);
  }
}

#pragma once
// The real agent against the simulated exchange over a pseudo-terminal, its
// server socket on 127.0.0.1, its settings file beside a copy of it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>
#include <memory>
#include <regex>

#include "child_process.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string BuildDir() {
  const char* dir = std::getenv("VESTA_BUILD_DIR");
  return dir ? dir : ".";
}

inline sockaddr_in LoopbackAddress(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A port nothing listens on right now.
inline int FreeTcpPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = LoopbackAddress(0);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// A socket bound (and listening) on 127.0.0.1:port; -1 when it failed.
inline int ListenOnLoopback(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = LoopbackAddress(port);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 1) != 0) {
    close(s);
    return -1;
  }
  return s;
}

inline bool ConnectsOnLoopback(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = LoopbackAddress(port);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}


// A number in the exchange's summary line: the one before what; -1 when
// there is none.
inline long SummaryNumber(const std::string& summary, const std::string& what) {
  std::smatch m;
  if (!std::regex_search(summary, m, std::regex("(\\d+) " + what))) return -1;
  return std::stol(m[1]);
}

// A client of the agent's TCP/IP service on 127.0.0.1.
class TcpClient {
 public:
  explicit TcpClient(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a = LoopbackAddress(port);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~TcpClient() { Close(); }
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  bool Connected() const { return connected_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // Shuts down the sending side, as some tools do after their request.
  void ShutdownWrite() { shutdown(fd_, SHUT_WR); }
  bool Send(const std::vector<uint8_t>& bytes) {
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Reads until count bytes have come, the peer closed, or time ran out.
  std::vector<uint8_t> Receive(size_t count, std::chrono::milliseconds limit = 3s) {
    std::vector<uint8_t> got;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      uint8_t buf[4096];
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.insert(got.end(), buf, buf + n);
    }
    return got;
  }
  // Whether the agent closed the connection within the time.
  bool ClosedByPeer(std::chrono::milliseconds limit = 3s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      uint8_t buf[4096];
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    }
    return false;
  }

 private:
  int fd_;
  bool connected_ = false;
};

class AgentIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    // A short name: the control socket's path must fit a socket address.
    folder_ = std::make_unique<TempFolder>("vesta-it");
    dir_ = folder_->Path();
    fs::copy_file(BuildDir() + "/vesta-agent", dir_ / "vesta-agent");
    fs::copy_file(BuildDir() + "/VAgent.Eng", dir_ / "VAgent.Eng");
    tcpPort_ = FreeTcpPort();
  }
  void TearDown() override {
    agent_.reset();
    exchange_.reset();
    folder_.reset();
  }

  std::string Path(const char* name) const { return (dir_ / name).string(); }

  // Starts the exchange and returns the serial line it offers.
  std::string StartExchange(std::vector<std::string> extra = {}) {
    // What an exchange that was killed left behind must not be taken for the new one's.
    fs::remove(Path("line.path"));
    fs::remove(Path("control.sock"));
    std::vector<std::string> argv{BuildDir() + "/vesta-exchange", "--path-file", Path("line.path"),
                                  "--control", "unix:" + Path("control.sock"), "--no-traffic"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    exchange_ = std::make_unique<ChildProcess>(argv, Path("exchange.out"), dir_.string());
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
      std::string path = ReadWholeFile(Path("line.path"));
      while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
      if (!path.empty() && fs::exists(Path("control.sock"))) return path;
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "the exchange offered no line: " << ReadWholeFile(Path("exchange.out.err"));
    return "";
  }

  // The exchange's reply line to a control command, "" when it gave none.
  std::string AskExchange(const std::string& command) {
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", Path("control.sock").c_str());
    std::string line = command + "\n";
    char reply[512];
    ssize_t n = -1;
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        write(s, line.data(), line.size()) == static_cast<ssize_t>(line.size()))
      n = read(s, reply, sizeof reply);  // the reply line: the command has been applied
    close(s);
    return n > 0 ? std::string(reply, static_cast<size_t>(n)) : "";
  }

  void ExchangeCommand(const std::string& command) {
    const std::string reply = AskExchange(command);
    EXPECT_EQ(reply.substr(0, 2), "ok") << command << ": " << reply;
  }

  // more: further sections; setKeys: further lines of section [Set].
  void WriteSettings(const std::string& port, const std::string& more = "",
                     const std::string& setKeys = "") {
    std::ofstream(Path("vesta-agent.INI"), std::ios::binary)
        << "[Set]\r\nPort=" << port << "\r\nIPPort=" << tcpPort_ << "\r\n" << setKeys
        << "[Log]\r\nCom_LocOut=1\r\n" << more;
  }

  // wrapper: a command the agent is started under (prlimit, say).
  void StartAgent(std::vector<std::string> wrapper = {}, const ChildOptions& options = {}) {
    // A run before must not answer for this one.
    fs::remove(Path("agent.out"));
    wrapper.push_back(Path("vesta-agent"));
    wrapper.push_back("/console");
    agent_ = std::make_unique<ChildProcess>(wrapper, Path("agent.out"), dir_.string(), options);
  }

  // The agent ends the ordinary way and cleanly.
  void StopAgent() {
    agent_->Signal(SIGTERM);
    EXPECT_EQ(agent_->WaitExit(5s), 0);
  }

  bool AgentLogs(const std::string& text, std::chrono::milliseconds limit = 10s, int count = 1) {
    return WaitForText(Path("agent.out"), text, limit, count);
  }
  std::string AgentOutput() const { return ReadWholeFile((dir_ / "agent.out").string()); }

  std::unique_ptr<TempFolder> folder_;
  fs::path dir_;
  int tcpPort_ = 0;
  std::unique_ptr<ChildProcess> exchange_;
  std::unique_ptr<ChildProcess> agent_;
};


#pragma once
// The real agent and the simulated exchange as processes: a folder per test
// with a copy of the agent, its settings file and language file; the
// exchange on a new pseudo-terminal, told what to do over its control
// socket; the agent's event log on its standard output.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>
#include <memory>

#include "child_process.h"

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

class AgentIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vesta-it-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(BuildDir() + "/vesta-agent", dir_ / "vesta-agent");
    fs::copy_file(BuildDir() + "/VAgent.Eng", dir_ / "VAgent.Eng");
    tcpPort_ = FreeTcpPort();
  }
  void TearDown() override {
    agent_.reset();
    exchange_.reset();
    fs::remove_all(dir_);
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

  // more: further sections; moreSet: further lines of section [Set].
  void WriteSettings(const std::string& port, const std::string& more = "", const std::string& moreSet = "") {
    std::ofstream(Path("vesta-agent.INI"), std::ios::binary)
        << "[Set]\r\nPort=" << port << "\r\nIPPort=" << tcpPort_ << "\r\n" << moreSet
        << "[Log]\r\nCom_LocOut=1\r\n" << more;
  }

  void StartAgent(const ChildOptions& options = {}) {
    agent_ = std::make_unique<ChildProcess>(std::vector<std::string>{Path("vesta-agent"), "/console"},
                                            Path("agent.out"), dir_.string(), options);
  }

  bool AgentLogs(const std::string& text, std::chrono::milliseconds limit = 10s, int count = 1) {
    return WaitForText(Path("agent.out"), text, limit, count);
  }
  std::string AgentOutput() const { return ReadWholeFile((dir_ / "agent.out").string()); }

  fs::path dir_;
  int tcpPort_ = 0;
  std::unique_ptr<ChildProcess> exchange_;
  std::unique_ptr<ChildProcess> agent_;
};

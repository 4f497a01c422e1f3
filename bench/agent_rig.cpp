/*
 * Starts and stops the two child programs the benchmarks drive: an exchange on a pseudo-terminal
 * line and the agent that talks to it, both inside one temporary folder made by the constructor.
 * StartExchange must run first, because it reads the line's name that WriteSettings puts into the
 * agent's settings file. StartAgent then picks a free port, writes the settings, launches the
 * agent and polls until a forwarded request comes back. Control sends one text command over the
 * exchange's Unix control socket. FileTail returns what a log or trace gained after a marked size.
 */
#include "agent_rig.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "load_generator.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A negative nice value raises priority, and setpriority grants it only with enough privilege, so
// StartExchange records whether the call succeeded.
constexpr int kExchangeNice = -10;

}  // namespace

// A port nothing listens on right now.
int FreeTcpPort() {
  // Binding to port 0 lets the kernel choose an unused loopback port, which getsockname then
  // reports. The socket is closed before returning, so the port is known to be free only at this
  // moment.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  close(s);
  return ntohs(a.sin_port);
}

namespace {

// Returns empty while the file is missing or not yet written; StartExchange's poll treats that as
// not ready.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

AgentRig::AgentRig(std::string buildDir, std::string agentOutput, bool keepFolder)
    : build_(std::move(buildDir)), agentOutput_(std::move(agentOutput)), keep_(keepFolder) {
  // mkdtemp replaces the XXXXXX in place, so on success pattern holds the folder's name. On
  // failure dir_ stays empty, and StartExchange reports it.
  char pattern[] = "/tmp/vesta-bench-XXXXXX";
  dir_ = mkdtemp(pattern) ? pattern : "";
  if (agentOutput_.empty()) agentOutput_ = Path("agent.out");
}

AgentRig::~AgentRig() {
  // The agent is stopped before the exchange it talks to, and both are stopped before the folder
  // they run in is removed.
  agent_.reset();
  exchange_.reset();
  if (!keep_ && !dir_.empty()) fs::remove_all(dir_);
}

bool AgentRig::StartExchange(std::string& error) {
  if (dir_.empty()) {
    error = "cannot make a temporary folder";
    return false;
  }
  std::vector<std::string> argv{build_ + "/vesta-exchange", "--path-file", Path("line.path"),
                                "--control", "unix:" + Path("control.sock"),
                                "--trace", TracePath()};
  exchange_ = std::make_unique<ChildProgram>(argv, dir_, Path("exchange.out"), Path("exchange.err"));
  // The exchange stands for a device of its own: raised above the programs
  // sharing the machine, its trace stamps lag the agent's frames little.
  exchangeRaised_ = setpriority(PRIO_PROCESS, static_cast<id_t>(exchange_->Pid()), kExchangeNice) == 0;
  // Polls every 20 ms for up to 5 s. The exchange counts as ready only when line.path names a line
  // and the control socket exists.
  for (auto deadline = SteadyClock::now() + 5s; SteadyClock::now() < deadline;
       std::this_thread::sleep_for(20ms)) {
    line_ = FirstLine(Path("line.path"));
    if (!line_.empty() && fs::exists(Path("control.sock"))) return true;
  }
  error = "vesta-exchange offered no line (see " + Path("exchange.err") + ")";
  return false;
}

void AgentRig::WriteSettings(int intervalMs) {
  // Lines end in CR LF, and the file is opened in binary mode so nothing alters them. trunc drops
  // sections from an earlier start: after StartAgent(10), a later StartAgent(0) writes no [Timer]
  // section.
  std::ofstream out(Path("vesta-agent.INI"), std::ios::binary | std::ios::trunc);
  out << "[Set]\r\nPort=" << line_ << ":19200,N,8,1\r\nIPPort=" << port_
      << "\r\nIPBind=127.0.0.1\r\nSendUct=1\r\n";
  if (intervalMs > 0) out << "[Timer]\r\nInterval=" << intervalMs << "\r\n";
  if (HttpPort > 0) out << "[Http]\r\nPort=" << HttpPort << "\r\n";
}

bool AgentRig::StartAgent(int intervalMs, std::string& error) {
  // The agent and its language file are copied into the folder on the first start only; a restart
  // reuses the copies.
  if (!fs::exists(Path("vesta-agent"))) {
    fs::copy_file(build_ + "/vesta-agent", Path("vesta-agent"));
    fs::copy_file(build_ + "/VAgent.Eng", Path("VAgent.Eng"));
  }
  // Chosen before WriteSettings, which writes it as IPPort.
  port_ = FreeTcpPort();
  WriteSettings(intervalMs);
  agent_ = std::make_unique<ChildProgram>(std::vector<std::string>{Path("vesta-agent"), "/console"},
                                          dir_, agentOutput_, Path("agent.err"));
  // Ready once a forwarded request comes back: the server listens and the
  // line answers.
  for (auto deadline = SteadyClock::now() + 20s; SteadyClock::now() < deadline;
       std::this_thread::sleep_for(100ms)) {
    // If the agent exits, the wait stops at once instead of running the full 20 s.
    if (!agent_->Running()) break;
    if (!AskOnce(port_, {2}, 3000).empty()) return true;
  }
  error = "vesta-agent did not answer on 127.0.0.1:" + std::to_string(port_) + " (see " +
          Path("agent.err") + ")";
  return false;
}

void AgentRig::StopAgent() { agent_.reset(); }

std::string AgentRig::Control(const std::string& command) {
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", Path("control.sock").c_str());
  std::string reply;
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    std::string line = command + "\n";
    // A reply is read only after the whole command was written. A single read of up to 512 bytes
    // is taken as the complete reply.
    if (write(s, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
      char buffer[512];
      ssize_t n = read(s, buffer, sizeof buffer);
      if (n > 0) reply.assign(buffer, static_cast<size_t>(n));
    }
  }
  close(s);
  while (!reply.empty() && reply.back() == '\n') reply.pop_back();
  return reply;
}

void FileTail::Mark() {
  std::error_code ec;
  // A missing file gives offset 0, so SinceMark returns the whole file once the file appears.
  auto size = fs::file_size(path_, ec);
  offset_ = ec ? 0 : static_cast<long long>(size);
}

std::string FileTail::SinceMark() const {
  std::ifstream in(path_, std::ios::binary);
  // Reading starts at the marked size, so only bytes appended after Mark come back.
  in.seekg(offset_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

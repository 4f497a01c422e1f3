#pragma once
// The agent under test: build/vesta-agent /console against build/vesta-exchange
// on a pseudo-terminal, in a temporary folder with a settings file of its
// own beside a copy of the agent, its server on 127.0.0.1 only.
#include <memory>
#include <string>

#include "process_stats.h"

class AgentRig {
 public:
  // agentOutput: where the agent's console output goes; empty for a file
  // in the temporary folder.
  AgentRig(std::string buildDir, std::string agentOutput, bool keepFolder);
  ~AgentRig();
  AgentRig(const AgentRig&) = delete;
  AgentRig& operator=(const AgentRig&) = delete;

  bool StartExchange(std::string& error);
  // Set before StartAgent: the agent serves its status page and metrics
  // on this port of 127.0.0.1 (0: off, as shipped).
  int HttpPort = 0;
  // intervalMs 0 leaves [Timer] Interval at its default. Returns once the
  // agent answers a forwarded request.
  bool StartAgent(int intervalMs, std::string& error);
  void StopAgent();
  // One control command to the exchange; its reply line.
  std::string Control(const std::string& command);

  pid_t AgentPid() const { return agent_ ? agent_->Pid() : -1; }
  int Port() const { return port_; }
  const std::string& Folder() const { return dir_; }
  std::string TracePath() const { return dir_ + "/exchange.trace"; }
  const std::string& AgentOutput() const { return agentOutput_; }
  bool AgentOutputIsFile() const { return agentOutput_ != "/dev/null"; }
  // Whether the exchange runs at a raised priority (this needs root).
  bool ExchangeRaised() const { return exchangeRaised_; }

 private:
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void WriteSettings(int intervalMs);

  std::string build_;
  std::string dir_;
  std::string agentOutput_;
  bool keep_;
  std::string line_;
  int port_ = 0;
  bool exchangeRaised_ = false;
  std::unique_ptr<ChildProgram> exchange_;
  std::unique_ptr<ChildProgram> agent_;
};

// The part of a growing text file written since Mark().
class FileTail {
 public:
  explicit FileTail(std::string path) : path_(std::move(path)) {}
  void Mark();
  std::string SinceMark() const;

 private:
  std::string path_;
  long long offset_ = 0;
};

// A port nothing listens on right now.
int FreeTcpPort();

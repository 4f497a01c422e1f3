#pragma once
// Command-line options of vesta-client.
#include <cstdint>
#include <string>
#include <vector>

struct ClientOptions {
  std::string Host = "localhost";
  int Port = 1234;       // the agent's default IPPort
  int TimeoutMs = 2000;  // for the connection and for each answer
  int EveryMs = 1000;    // from the start of one request to the start of the next
  int Count = 1;         // 0: until interrupted
  bool Raw = false;
  bool Help = false;
  bool Version = false;
  std::vector<uint8_t> Request;
};

// The agent reads at most this many bytes as one request and refuses more.
constexpr size_t kMaxRequestBytes = 500;

bool ParseClientOptions(int argc, char** argv, ClientOptions& options, std::string& error);
const char* ClientUsage();

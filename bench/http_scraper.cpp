/*
 * A background thread fetches /metrics and then / from a loopback port once per period. Each fetch
 * opens a fresh connection. The thread counts fetched and failed pages and keeps the latest size
 * of each. The constructor starts the thread, and the destructor sets stop_ and joins it. Fetch
 * returns the whole response's size, headers included, for a 200 status, and -1 otherwise.
 */
#include "http_scraper.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {
constexpr int kFetchTimeoutMs = 3000;

// Whether the response holds its headers and the body they announce: the
// server may keep the connection open after it.
bool Whole(const std::string& response) {
  const size_t headersEnd = response.find("\r\n\r\n");
  if (headersEnd == std::string::npos) return false;
  const size_t at = response.find("Content-Length: ");
  if (at == std::string::npos || at > headersEnd) return false;
  // The length is parsed from the digits after the 16-character prefix; with headers ending at 100
  // and a Content-Length of 50, the response is whole at 154 bytes.
  return response.size() >= headersEnd + 4 + std::stoul(response.substr(at + 16));
}
}  // namespace

HttpScraper::HttpScraper(int port, int periodMs) : port_(port), periodMs_(periodMs), thread_([this] { Run(); }) {}

HttpScraper::~HttpScraper() {
  // The loop sees stop_ within one fetch or one 20 ms sleep step.
  stop_ = true;
  thread_.join();
}

void HttpScraper::Run() {
  auto next = std::chrono::steady_clock::now();
  while (!stop_) {
    for (const char* path : {"/metrics", "/"}) {
      const long size = Fetch(path);
      if (size < 0) {
        ++failed_;
        continue;
      }
      ++fetched_;
      (path[1] == 'm' ? metricsBytes_ : pageBytes_) = size;
    }
    // next advances from the previous target rather than from now, so fetch time does not shift
    // the schedule; if fetches overrun, the next round starts at once.
    next += std::chrono::milliseconds(periodMs_);
    // Sleeps in short steps, so that the end of a run does not wait a period.
    while (!stop_ && std::chrono::steady_clock::now() < next) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

long HttpScraper::Fetch(const char* path) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port_));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string response;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string request = std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFetchTimeoutMs);
      char buffer[16384];
      while (!Whole(response) && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Polling for 50 ms at a time lets the deadline be checked.
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // If the server closes early, what has arrived is still judged by its status line.
        if (n <= 0) break;
        response.append(buffer, static_cast<size_t>(n));
      }
    }
  }
  close(fd);
  return response.rfind("HTTP/1.1 200", 0) == 0 ? static_cast<long>(response.size()) : -1;
}

#pragma once
// A watcher of the agent's HTTP service, as Prometheus and a browser on the
// status page are: every period it fetches /metrics and / over fresh
// connections, in a thread of its own, until it is destroyed.
#include <atomic>
#include <thread>

class HttpScraper {
 public:
  HttpScraper(int port, int periodMs);
  ~HttpScraper();
  HttpScraper(const HttpScraper&) = delete;
  HttpScraper& operator=(const HttpScraper&) = delete;

  // Pages fetched whole with status 200, and fetches that failed.
  long Fetched() const { return fetched_; }
  long Failed() const { return failed_; }
  // Bytes of the last /metrics and / answers.
  long MetricsBytes() const { return metricsBytes_; }
  long PageBytes() const { return pageBytes_; }

 private:
  void Run();
  // The whole answer's size, or -1 when it was not a 200.
  long Fetch(const char* path);

  int port_;
  int periodMs_;
  std::atomic<bool> stop_{false};
  std::atomic<long> fetched_{0}, failed_{0}, metricsBytes_{0}, pageBytes_{0};
  std::thread thread_;
};

// http-pages: what one scrape costs the agent's main loop. An agent on the
// virtual backend with a full event log and clients connected answers GET
// / and GET /metrics many times; the figures are the main thread's time per
// page and, at one scrape of each a second, the share of a second it takes.
// Not a test: it prints figures (build/http-pages [CLIENTS]).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "controller/main_form.h"
#include "platform/core/application.h"
#include "platform/virtual/virtual_backend.h"

namespace fs = std::filesystem;

namespace {

constexpr int kHttpPort = 9771;
constexpr int kLogLines = 500;
constexpr int kRounds = 2000;

// Microseconds per request of the path, over rounds requests.
double TimePage(VirtualBackend& backend, const char* path, size_t& bytes) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) bytes = backend.Http().Request(kHttpPort, path)->Body.size();
  const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
  return took.count() / kRounds;
}

}  // namespace

int main(int argc, char** argv) {
  const int clients = argc > 1 ? std::atoi(argv[1]) : 100;
  char pattern[] = "/tmp/vesta-http-pages-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path dir = pattern;
  const fs::path exe = fs::canonical("/proc/self/exe").parent_path();
  fs::copy_file(exe / "VAgent.Eng", dir / "VAgent.Eng");
  std::ofstream(dir / "vesta-agent.INI") << "[Set]\r\nPort=/dev/ttyS1:19200,N,8,1\r\nUctFile=" << (dir / "DATA.NEW").string()
                                          << "\r\n[Http]\r\nPort=" << kHttpPort << "\r\n";
  {
    VirtualBackend backend;
    backend.SerialLine("/dev/ttyS1");
    TApplication app(backend, {(dir / "vesta-agent").string()});
    app.ExeName = (dir / "vesta-agent").string();
    app.Headless = true;
    auto form = std::make_unique<TMainForm>();
    form->FormCreate();
    for (int i = 0; i < kLogLines; ++i)
      form->LogEvent("<COM", "2026-12-11 08:00:0" + std::to_string(i % 10) + ";201;IN;0601234567;31 <&> " + std::to_string(i));
    std::vector<std::shared_ptr<VirtualClient>> connected;
    for (int i = 0; i < clients; ++i) connected.push_back(backend.Network().Connect(1234, "10.0.0." + std::to_string(i % 250 + 1)));
    backend.RunPending();
    size_t pageBytes = 0, metricsBytes = 0;
    const double pageUs = TimePage(backend, "/", pageBytes);
    const double metricsUs = TimePage(backend, "/metrics", metricsBytes);
    std::printf("status page with %d log lines (100 shown) and %d clients: %.1f us, %zu bytes\n", kLogLines,
                clients, pageUs, pageBytes);
    std::printf("/metrics: %.1f us, %zu bytes\n", metricsUs, metricsBytes);
    std::printf("both once a second: %.4f%% of the main loop's second\n", (pageUs + metricsUs) / 1e4);
    form.reset();
  }
  fs::remove_all(dir);
  return 0;
}

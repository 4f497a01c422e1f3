#include "busy_line.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

#include "line_figures.h"
#include "load_generator.h"

using namespace std::chrono_literals;

namespace {

constexpr double kWarmupSeconds = 2;
constexpr int kBillingRecords = 150;
const Bytes kQueueRequest{0x21};

// The clients of the busy line, each forwarding one request a period,
// running on a thread of their own for the window given.
class BusyClients {
 public:
  BusyClients(int port, int count, double periodMs) : phase_{{kQueueRequest}, 0, periodMs, 3000} {
    std::string error;
    if (count > 0 && !set_.Connect(port, count, error)) throw std::runtime_error(error);
    count_ = count;
  }
  ~BusyClients() {
    if (thread_.joinable()) thread_.join();
  }
  void Start(const LoadWindow& window) {
    if (count_ > 0) thread_ = std::thread([this, window] { figures_ = set_.Run(phase_, window); });
  }
  const LoadFigures& Finish() {
    if (thread_.joinable()) thread_.join();
    return figures_;
  }

 private:
  ClientSet set_;
  LoadPhase phase_;
  int count_ = 0;
  std::thread thread_;
  LoadFigures figures_;
};

int CountBillingRequests(const std::vector<LineFrame>& frames) {
  int n = 0;
  for (const LineFrame& f : frames) n += !f.Payload.empty() && (f.Payload[0] == 4 || f.Payload[0] == 5);
  return n;
}

// The agent's billing requests a second on the line over one window.
double BillingPerSecond(AgentRig& rig, int clients, const BusyLineOptions& o) {
  BusyClients busy(rig.Port(), clients, o.PeriodMs);
  FileTail trace(rig.TracePath());
  trace.Mark();
  const LoadWindow window = LoadWindow::After(kWarmupSeconds, o.Seconds);
  busy.Start(window);
  std::this_thread::sleep_until(window.MeasureFrom);
  const int64_t from = WallNowMs();
  std::this_thread::sleep_until(window.MeasureTo);
  const int64_t to = WallNowMs();
  const LoadFigures& answered = busy.Finish();
  const auto frames = ReceivedFrames(trace.SinceMark(), from, to);
  const double perSecond = CountBillingRequests(frames) * 1000.0 / static_cast<double>(to - from);
  std::printf("  %3d clients: %5.2f billing requests/s (%zu frames on the line, %.1f/s; clients got "
              "%.1f answers/s, %llu unanswered)\n",
              clients, perSecond, frames.size(), frames.size() * 1000.0 / static_cast<double>(to - from),
              answered.PerSecond(), static_cast<unsigned long long>(answered.Lost));
  return perSecond;
}

// A fresh agent: nothing queued, no failure counted.
void RestartAgent(AgentRig& rig) {
  rig.StopAgent();
  std::string error;
  if (!rig.StartAgent(0, error)) throw std::runtime_error(error);
}

// Milliseconds from "silence on" to a fresh agent's first "!Err" line, or -1
// when none came within the bound. The exchange speaks again afterwards.
double SilenceToError(AgentRig& rig, int clients, const BusyLineOptions& o) {
  // Requests an agent still holds from clients before would be measured too.
  RestartAgent(rig);
  BusyClients busy(rig.Port(), clients, o.PeriodMs);
  FileTail log(rig.AgentOutput());
  const LoadWindow window = LoadWindow::After(kWarmupSeconds, o.SilenceBoundSeconds);
  busy.Start(window);
  std::this_thread::sleep_until(window.MeasureFrom);
  log.Mark();
  const auto silentAt = SteadyClock::now();
  rig.Control("silence on");
  double ms = -1;
  while (SteadyClock::now() < window.MeasureTo) {
    if (CountLogLines(log.SinceMark(), "!Err") > 0) {
      ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - silentAt).count();
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  rig.Control("silence off");
  busy.Finish();
  std::printf("  %3d clients: ", clients);
  if (ms < 0) std::printf("no \"!Err\" line within %.0f s of \"silence on\"\n", o.SilenceBoundSeconds);
  else std::printf("\"!Err\" %.0f ms after \"silence on\"\n", ms);
  return ms;
}

}  // namespace

BusyLineFigures RunBusyLine(AgentRig& rig, const BusyLineOptions& o) {
  std::printf("\n(l) a busy line: %d clients each forward %s once every %.0f ms, which the line cannot\n"
              "    carry; the agent's own billing requests (4 and 5) a second, %.0f s each, after %.0f s "
              "warm-up\n",
              o.Clients, BytesText(kQueueRequest).c_str(), o.PeriodMs, o.Seconds, kWarmupSeconds);
  // Records waiting keep the agent asking at its pace with data.
  for (int i = 0; i < kBillingRecords; ++i)
    rig.Control("bill 0" + std::to_string(200 + i) + " 2024-01-01 11:00:00 00:02:00 555987654 2.00");
  BusyLineFigures f;
  f.BillingIdle = BillingPerSecond(rig, 0, o);
  f.BillingBusy = BillingPerSecond(rig, o.Clients, o);
  std::printf("  with clients: %.0f%% of the rate without\n", 100 * f.BillingShare());
  if (!rig.AgentOutputIsFile()) {
    std::printf("  (the silence figures need the agent's output in a file)\n");
    return f;
  }
  std::printf("  the exchange falls silent ('silence on'); the time until the agent's \"!Err\" line:\n");
  f.ErrIdleMs = SilenceToError(rig, 0, o);
  f.ErrBusyMs = SilenceToError(rig, o.Clients, o);
  // What follows finds a working line (a failed one rests a minute first).
  RestartAgent(rig);
  return f;
}

// client-load: the agent's TCP/IP client service under many loopback
// clients, against a minimal reference server driven by the same clients.
// The headline is CPU time per answer at fixed offered rates, which other
// work on the machine hardly changes; rates are compared in short windows
// that alternate between the agent and the reference, so that a change of
// background load shows as spread rather than deciding the ratio. Prints
// for each load answers per second, latency percentiles, the agent's CPU
// and memory, the polling tick's jitter, the machine's load and steal time
// beside each figure, and whether each goal was met.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "agent_rig.h"
#include "busy_line.h"
#include "http_scraper.h"
#include "line_figures.h"
#include "link/packet_frame.h"
#include "load_generator.h"
#include "process_stats.h"
#include "reference_server.h"
#include "series.h"
#include "connection_burst.h"

namespace {

// Used only by LineRoundTripMs. At 10 bits a byte, the line carries 1920 bytes a second.
constexpr double kLineBaud = 19200;
constexpr double kBitsPerByte = 10;   // start bit, 8 data bits, stop bit
// The tick that Targets pass to TickJitter for an agent started with StartAgent(0), which leaves
// [Timer] Interval unset.
constexpr int kDefaultIntervalMs = 100;
// Passed to LoadWindow::After before every measured window, so connection set-up and the first
// requests fall outside the samples.
constexpr double kWarmupSeconds = 0.3;
// Enough that the queue always holds one of their requests: one finding the
// link idle and the queue empty would go out at once, off the tick.
constexpr int kProbeClients = 4;
// Divides the KiB figures of the process samples into MiB.
constexpr double kMiB = 1024.0;
// Fewer spacings between frames on the tick say nothing about its jitter.
constexpr int kFewestSpacings = 10;

// Filled from the command line by ParseOptions. LocalClients, MemoryClients and ForwardClients
// have no option and keep their defaults.
struct Options {
  std::string Build;
  double Seconds = 3;
  double PeriodMs = 100;
  int Threads = 2;
  int Windows = 6;
  double WindowSeconds = 1;
  int BurstClients = 10000;
  int LocalClients = 500;
  int MemoryClients = 2000;
  int ForwardClients = 20;
  std::string AgentOutput;
  bool Keep = false;
  bool Help = false;
  // Each letter enables one load. The order of the letters does not matter, because Bench::Run
  // fixes the order.
  std::string Loads = "rabcdmlx";
  // Watchers fetch /metrics and / every this many ms; 0: the HTTP service is off.
  int ScrapeMs = 0;
  bool Runs(char load) const { return Loads.find(load) != std::string::npos; }
};

const char* kUsage =
    "usage: client-load [options]\n"
    "  --build DIR          folder with vesta-agent and vesta-exchange (default: this program's)\n"
    "  --seconds S          measured time of each single window (default 3)\n"
    "  --windows N          alternating windows of the agent and of the reference (default 6)\n"
    "  --window-seconds S   measured time of each alternating window (default 1)\n"
    "  --period-ms MS       paced loads: each client asks once every MS (default 100)\n"
    "  --threads N          client threads, 1 to 8 (default 2)\n"
    "  --burst N            clients of the connection burst (default 10000)\n"
    "  --agent-output PATH  the agent's console output (default: a file in the temporary folder;\n"
    "                       /dev/null is allowed, the answer shares are then not counted)\n"
    "  --keep               keep the temporary folder\n"
    "  --loads LIST         which loads to run, of rabcdmlx (default all): r fixed rates,\n"
    "                       a b c local answers, d forwarded, m many clients, l busy line,\n"
    "                       x connection burst\n"
    "  --scrape-ms MS       the agent serves HTTP, and /metrics and / are fetched every MS ms\n"
    "                       throughout (default 0: the HTTP service off, as shipped)\n"
    "  --help               this text\n";

bool ParseOptions(int argc, char** argv, Options& o) {
  // Defaults to the folder of this program's own executable, found through /proc/self/exe, so the
  // agent and exchange binaries are looked for beside it.
  o.Build = std::filesystem::canonical("/proc/self/exe").parent_path().string();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A missing value yields an empty string. stod and stoi reject it by throwing, which is caught
    // below as a parse failure; for --build it leaves Build empty, which the final check refuses.
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    try {
      if (arg == "--build") o.Build = next();
      else if (arg == "--seconds") o.Seconds = std::stod(next());
      else if (arg == "--period-ms") o.PeriodMs = std::stod(next());
      else if (arg == "--threads") o.Threads = std::stoi(next());
      else if (arg == "--windows") o.Windows = std::stoi(next());
      else if (arg == "--window-seconds") o.WindowSeconds = std::stod(next());
      else if (arg == "--burst") o.BurstClients = std::stoi(next());
      else if (arg == "--agent-output") o.AgentOutput = next();
      else if (arg == "--keep") o.Keep = true;
      else if (arg == "--loads") o.Loads = next();
      else if (arg == "--scrape-ms") o.ScrapeMs = std::stoi(next());
      else if (arg == "--help") o.Help = true;
      else return false;
    } catch (const std::exception&) {
      // Also covers out-of-range numbers, which stoi and stod report by throwing.
      return false;
    }
  }
  // Ranges are checked once all arguments are read. For example, --threads 9 parses but fails
  // here, so main prints the usage and exits with 2.
  return o.Seconds > 0 && o.PeriodMs > 0 && o.ScrapeMs >= 0 && o.Threads >= 1 && o.Threads <= 8 &&
         o.Windows >= 1 && o.WindowSeconds > 0 && o.BurstClients > 0 && !o.Build.empty();
}

// What one measured window gave.
struct Measured {
  LoadFigures Clients;
  double ServerCpuPct = 0;     // the agent, or the reference server
  double GeneratorCpuPct = 0;  // this program, all threads
  double MachinePct = 0;       // every process on the machine, per cent of one core
  double StealPct = 0;         // of all cores' time, taken by the hypervisor for other guests
  double ServerWaitPct = 0;    // the server's main thread ready but without a core
  // The server's CPU seconds inside the window, used as the numerator of CpuUsPerAnswer.
  double ServerCpuSeconds = 0;
  // The server's CPU time per answer, in microseconds.
  double CpuUsPerAnswer() const {
    // For example, 0.5 CPU seconds over 25,000 answers gives 20 us. A window with no answers gives
    // 0 instead of dividing by zero.
    return Clients.Answers ? 1e6 * ServerCpuSeconds / static_cast<double>(Clients.Answers) : 0;
  }
  // Read at the window's end, after ResetPeakMemory cleared the peak at its start.
  double PeakMiB = 0;
  // Only frames whose trace stamps fall between the two wall-clock samples; filled only when the
  // target has a rig.
  std::vector<LineFrame> Frames;
  TickFigures Ticks;
  // Stays empty for the reference server, and when the agent's output goes to /dev/null.
  std::string Log;
  // PrintRow prints the tick-jitter columns only when this is set.
  bool HasLine = false;
};

// The server side of a measurement: the agent with its line and log, or
// the reference server alone.
struct Target {
  pid_t Pid;
  // Null for the reference server and for FixedRates' agent target; Measure then reads no trace or
  // log.
  AgentRig* Rig;
  // The expected spacing between frames on the tick, handed to TickJitter.
  int IntervalMs;
  // A client request that may go to the line at once, off the tick (the
  // link idle and the queue empty): left out of the tick's figures.
  Bytes OffTick = {};
};

// The clients of one load, spread over the generator's threads.
class Clients {
 public:
  // Spreads count as evenly as possible: 500 clients over 3 threads gives 167, 167 and 166. A
  // thread whose share is 0 still gets an empty ClientSet, so Sets() always holds one entry per
  // thread. A failed connect throws, and the constructor does not complete.
  Clients(int port, int count, int threads) {
    for (int t = 0; t < threads; ++t) {
      sets_.push_back(std::make_unique<ClientSet>());
      int share = count / threads + (t < count % threads ? 1 : 0);
      std::string error;
      if (share > 0 && !sets_.back()->Connect(port, share, error))
        throw std::runtime_error(error);
    }
  }
  std::vector<std::unique_ptr<ClientSet>>& Sets() { return sets_; }

 private:
  std::vector<std::unique_ptr<ClientSet>> sets_;
};

// The figures read at either end of the measured window.
struct Samples {
  // Wall-clock milliseconds. They give the window's length and also cut the exchange's trace by
  // its stamps.
  int64_t WallMs;
  ProcessSample Server, Self;
  MachineSample Machine;
  // Takes the server, this process and the whole machine in one go. A window's figures are the
  // differences between two such samples.
  static Samples Take(pid_t server) {
    return {WallNowMs(), SampleProcess(server), SampleProcess(getpid()), SampleMachine()};
  }
};

void TakeFigures(const Samples& from, const Samples& to, Measured& m) {
  // All the per cent figures below divide by this measured span, not by the requested window
  // length.
  const double seconds = static_cast<double>(to.WallMs - from.WallMs) / 1000.0;
  m.ServerCpuSeconds = to.Server.CpuSeconds - from.Server.CpuSeconds;
  m.ServerCpuPct = 100.0 * m.ServerCpuSeconds / seconds;
  m.StealPct = StealPct(from.Machine, to.Machine);
  m.GeneratorCpuPct = 100.0 * (to.Self.CpuSeconds - from.Self.CpuSeconds) / seconds;
  m.ServerWaitPct = 100.0 * (to.Server.WaitSeconds - from.Server.WaitSeconds) / seconds;
  // Passes the number of cores so that 100 means one fully busy core.
  m.MachinePct = BusyCores(from.Machine, to.Machine, static_cast<int>(std::thread::hardware_concurrency()));
  // A peak, so only the end sample is used.
  m.PeakMiB = static_cast<double>(to.Server.PeakKiB) / kMiB;
}

void TakeLineFigures(const std::string& trace, const Samples& from, const Samples& to,
                     const Target& target, Measured& m) {
  // Set even when no frame came, so PrintRow still prints the tick columns, showing zero spacings.
  m.HasLine = true;
  m.Frames = ReceivedFrames(trace, from.WallMs, to.WallMs);
  std::vector<LineFrame> onTick;
  // Frames equal to OffTick are left out of the jitter, because such a client request may leave at
  // once, off the tick. They still stay in m.Frames for CountFrames.
  std::copy_if(m.Frames.begin(), m.Frames.end(), std::back_inserter(onTick),
               [&](const LineFrame& f) { return target.OffTick.empty() || f.Payload != target.OffTick; });
  m.Ticks = TickJitter(onTick, static_cast<double>(to.WallMs - from.WallMs), target.IntervalMs);
}

// Runs the phase on every client thread (and the probes on one of their
// own) and measures the window.
Measured Measure(Clients& clients, const LoadPhase& phase, const Target& target, double seconds,
                 ClientSet* probes = nullptr) {
  // Both tails are marked before the warm-up. The trace is later cut to the window by its stamps,
  // but the log keeps every line written since this mark, warm-up included.
  std::unique_ptr<FileTail> trace, log;
  if (target.Rig) {
    trace = std::make_unique<FileTail>(target.Rig->TracePath());
    trace->Mark();
    if (target.Rig->AgentOutputIsFile()) {
      log = std::make_unique<FileTail>(target.Rig->AgentOutput());
      log->Mark();
    }
  }
  // Clears the server's peak memory so that PeakMiB reflects this window only.
  ResetPeakMemory(target.Pid);
  const LoadWindow window = LoadWindow::After(kWarmupSeconds, seconds);
  // One result slot per client set, each written only by its own thread and read only after the
  // joins.
  std::vector<LoadFigures> figures(clients.Sets().size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < clients.Sets().size(); ++i)
    threads.emplace_back([&, i] { figures[i] = clients.Sets()[i]->Run(phase, window); });
  // The probes forward request 2 flat out (period 0). Their figures are thrown away: they exist
  // only to keep a frame queued for each tick.
  const LoadPhase probePhase{{{2}}, 0, 0, 20000};
  if (probes) threads.emplace_back([&] { probes->Run(probePhase, window); });
  std::this_thread::sleep_until(window.MeasureFrom);
  // Taken at the exact start of measurement, after the warm-up the clients also observe through
  // the same window.
  const Samples from = Samples::Take(target.Pid);
  std::this_thread::sleep_until(window.MeasureTo);
  const Samples to = Samples::Take(target.Pid);
  // The joins come after the end sample, so the threads' wind-down stays outside the figures.
  for (auto& t : threads) t.join();

  Measured m;
  for (const auto& f : figures) m.Clients.Merge(f);
  // The merged latencies are sorted once, before any percentile is read from them.
  std::sort(m.Clients.LatencyUs.begin(), m.Clients.LatencyUs.end());
  TakeFigures(from, to, m);
  if (trace) TakeLineFigures(trace->SinceMark(), from, to, target, m);
  if (log) m.Log = log->SinceMark();
  return m;
}

// --- printing ---

std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

void PrintHeader() {
  std::printf("  %-30s %9s %7s %7s %7s %6s %9s %6s %8s  %s\n", "", "answers/s", "p50 ms", "p99 ms",
              "max ms", "CPU %", "per CPU-s", "gen. %", "peak MiB", "tick jitter p50/p99/max ms (n)");
}

void PrintRow(const std::string& label, const Measured& m) {
  const LoadFigures& c = m.Clients;
  // Prints "-" instead of a percentile when no answer came at all.
  auto latency = [&](double p) { return c.LatencyUs.empty() ? std::string("-") : Fixed(c.PercentileMs(p), 2); };
  // Answers per second of server CPU. For example, 20,000 answers/s at 50% CPU gives 40,000.
  const double perCpuSecond = m.ServerCpuPct > 0 ? c.PerSecond() * 100 / m.ServerCpuPct : 0;
  std::printf("  %-30s %9.0f %7s %7s %7s %6.0f %9.0f %6.0f %8.1f", label.c_str(), c.PerSecond(),
              latency(50).c_str(), latency(99).c_str(), latency(100).c_str(), m.ServerCpuPct,
              perCpuSecond, m.GeneratorCpuPct, m.PeakMiB);
  if (m.HasLine)
    std::printf("  %.0f / %.0f / %.0f (%d)", m.Ticks.P50Ms, m.Ticks.P99Ms, m.Ticks.MaxMs,
                m.Ticks.Spacings);
  std::printf("\n");
  std::string notes;
  // The notes list only problems that actually occurred; the machine's load is always appended.
  if (c.Lost) notes += std::to_string(c.Lost) + " unanswered within the time-out; ";
  if (c.Reconnects) notes += std::to_string(c.Reconnects) + " reconnections; ";
  if (c.StrayBytes) notes += std::to_string(c.StrayBytes) + " bytes with no request out; ";
  notes += "machine busy " + Fixed(m.MachinePct, 0) + "% of one core, steal " + Fixed(m.StealPct, 1) +
           "%; the server waited for a core " + Fixed(m.ServerWaitPct, 0) + "% of the time";
  std::printf("  %-30s %s\n", "", notes.c_str());
}

struct Goal {
  std::string Text;
  std::string Figure;
  bool Pass;
  // When false, PrintGoals prints n/a whatever Pass holds.
  bool Measured = true;
};

// --- the loads ---

struct LocalLoad {
  std::string Title;
  std::vector<Bytes> Requests;
  // Also passed to LoadPhase, together with the requests.
  size_t AnswerBytes;      // 0 when answers differ in size
  Bytes ReferenceReply;    // what the reference server answers
  // Called before both the flat-out windows and the paced window of RunLocalLoad; the default does
  // nothing.
  std::function<void()> Prepare = [] {};
  Bytes OffTick = {};      // see Target
};

// Windows that alternate between the agent and the reference under the
// same phase: the figures of each pair were taken a second apart, under
// nearly the same background load.
struct Alternation {
  Series AgentRate, ReferenceRate, Ratio, AgentUs, ReferenceUs, Busy, Steal;
  Series AgentP99;
  TickFigures Ticks;          // the agent's windows together: median p99, largest max
  Measured LastAgent;         // for the event log's shares
};

// The reference server in a process of its own, and its clients.
struct ReferenceSide {
  // Started in the constructor, which throws if it fails to start, so a ReferenceSide always has a
  // running server.
  ReferenceServer Server;
  std::unique_ptr<Clients> Side;
  ReferenceSide(const Bytes& reply, const Options& o) {
    std::string error;
    if (!Server.Start(reply, error)) throw std::runtime_error(error);
    Side = std::make_unique<Clients>(Server.Port(), o.LocalClients, o.Threads);
  }
  // Null Rig and a zero interval: no trace, log or tick figures for the reference.
  Target AsTarget() { return Target{Server.Pid(), nullptr, 0}; }
};

void PrintAlternationHeader() {
  std::printf("  %-6s %9s %9s %6s %10s %10s %6s %6s %8s\n", "window", "agent/s", "ref./s", "ratio",
              "agent us", "ref. us", "busy%", "steal%", "agent p99");
}

// Each window runs the agent and then the reference under the same phase. The ratio is formed
// within each pair, and medians are taken over the windows afterwards.
Alternation Alternate(Clients& agentClients, ClientSet* probes, const Target& agent,
                      ReferenceSide& reference, const LoadPhase& phase, const Options& o,
                      bool printEach) {
  Alternation r;
  Series p99s, maxes;
  for (int w = 0; w < o.Windows; ++w) {
    Measured a = Measure(agentClients, phase, agent, o.WindowSeconds, probes);
    Measured ref = Measure(*reference.Side, phase, reference.AsTarget(), o.WindowSeconds);
    // For example, 40,000 against 50,000 answers/s gives 0.8. A reference that answered nothing
    // gives 0.
    const double ratio = ref.Clients.PerSecond() > 0 ? a.Clients.PerSecond() / ref.Clients.PerSecond() : 0;
    r.AgentRate.Add(a.Clients.PerSecond());
    r.ReferenceRate.Add(ref.Clients.PerSecond());
    r.Ratio.Add(ratio);
    r.AgentUs.Add(a.CpuUsPerAnswer());
    r.ReferenceUs.Add(ref.CpuUsPerAnswer());
    r.Busy.Add((a.MachinePct + ref.MachinePct) / 2);
    r.Steal.Add((a.StealPct + ref.StealPct) / 2);
    r.AgentP99.Add(a.Clients.PercentileMs(99));
    // Only windows with spacings add to the tick figures. Spacings are summed, so AddLocalGoals
    // compares the total of all windows with kFewestSpacings.
    if (a.HasLine && a.Ticks.Spacings > 0) {
      p99s.Add(a.Ticks.P99Ms);
      maxes.Add(a.Ticks.MaxMs);
      r.Ticks.Spacings += a.Ticks.Spacings;
    }
    if (printEach)
      std::printf("  %-6d %9.0f %9.0f %5.0f%% %10.2f %10.2f %6.0f %6.1f %8.2f%s\n", w + 1,
                  a.Clients.PerSecond(), ref.Clients.PerSecond(), 100 * ratio, a.CpuUsPerAnswer(),
                  ref.CpuUsPerAnswer(), (a.MachinePct + ref.MachinePct) / 2,
                  (a.StealPct + ref.StealPct) / 2, a.Clients.PercentileMs(99),
                  a.Clients.Lost || a.Clients.Reconnects
                      ? ("  agent: " + std::to_string(a.Clients.Lost) + " lost, " +
                         std::to_string(a.Clients.Reconnects) + " reconnections").c_str()
                      : "");
    // Only the last agent window is kept; earlier ones survive only as Series entries.
    r.LastAgent = std::move(a);
  }
  // The combined tick figure is the median of the windows' p99 values and the largest of their
  // maxima.
  r.Ticks.P99Ms = p99s.Median();
  r.Ticks.MaxMs = maxes.Max();
  return r;
}

// For example, median 0.85, minimum 0.8 and maximum 0.9 at 2 decimals gives "0.85 (0.80 to 0.90)".
// The unit follows the median only.
std::string MedianAndSpread(const Series& s, int decimals, const char* unit = "") {
  return Fixed(s.Median(), decimals) + unit + " (" + Fixed(s.Min(), decimals) + " to " +
         Fixed(s.Max(), decimals) + ")";
}

void PrintAlternationSummary(const Alternation& r) {
  std::printf("  %-6s %9.0f %9.0f %5.0f%% %10.2f %10.2f %6.0f %6.1f   medians\n", "", r.AgentRate.Median(),
              r.ReferenceRate.Median(), 100 * r.Ratio.Median(), r.AgentUs.Median(),
              r.ReferenceUs.Median(), r.Busy.Median(), r.Steal.Median());
  std::printf("  agent / reference: %s of the answers a second; CPU per answer %s against %s us\n",
              MedianAndSpread(r.Ratio, 2).c_str(), MedianAndSpread(r.AgentUs, 2).c_str(),
              MedianAndSpread(r.ReferenceUs, 2).c_str());
}

struct LocalResult {
  Alternation FlatOut;
  Measured Paced;
};

// Runs the flat-out alternation and then one paced agent window. Both reuse the same connected
// clients and probes.
LocalResult RunLocalLoad(AgentRig& rig, const LocalLoad& load, const Options& o) {
  std::printf("\n%s\n", load.Title.c_str());
  LocalResult r;
  // A period of 0 means flat out: each client asks again as soon as it has its answer.
  LoadPhase flatOut{load.Requests, load.AnswerBytes, 0, 3000};
  LoadPhase paced = flatOut;
  paced.PeriodMs = o.PeriodMs;
  // Carries the rig, so the trace and, when it is a file, the log are read for the agent's
  // windows.
  const Target agent{rig.AgentPid(), &rig, kDefaultIntervalMs, load.OffTick};
  ReferenceSide reference(load.ReferenceReply, o);
  Clients clients(rig.Port(), o.LocalClients, o.Threads);
  // kProbeClients on one thread of their own, passed as the probes to every agent window.
  Clients probes(rig.Port(), kProbeClients, 1);
  std::printf("  flat out, %d windows of %.1f s each, agent and reference in turn (us = CPU "
              "microseconds per answer):\n", o.Windows, o.WindowSeconds);
  PrintAlternationHeader();
  // Called again before the paced window, so a time-limited cached answer is fresh for both parts.
  load.Prepare();
  r.FlatOut = Alternate(clients, probes.Sets()[0].get(), agent, reference, flatOut, o, true);
  PrintAlternationSummary(r.FlatOut);
  if (!r.FlatOut.LastAgent.Log.empty()) {
    // Counts the lines that show a request read. max(1, requests) below keeps a log without such
    // lines from dividing by zero.
    const int requests = CountLogLines(r.FlatOut.LastAgent.Log, "<IP:");
    std::printf("  event log (last agent window): %.2f lines per request read\n",
                static_cast<double>(CountLogLines(r.FlatOut.LastAgent.Log, "")) / std::max(1, requests));
  }
  PrintHeader();
  load.Prepare();
  // Measured for o.Seconds rather than WindowSeconds, with the same probes as the flat-out part.
  r.Paced = Measure(clients, paced, agent, o.Seconds, probes.Sets()[0].get());
  PrintRow("agent, each every " + Fixed(o.PeriodMs, 0) + " ms", r.Paced);
  return r;
}

void PrintAnswerSizes(const LoadFigures& c, const char* what) {
  std::printf("  answer sizes (%s):", what);
  for (auto [size, count] : c.AnswerSizes)
    std::printf(" %zu bytes x %llu;", size, static_cast<unsigned long long>(count));
  std::printf("\n");
}

// (b): how the requests the agent read were answered. The stored answer and
// the response cache both log "<CCH Port states", so the log tells only
// local from forwarded.
void PrintPortStateShares(const Measured& m, const char* what, const Bytes& request) {
  // Nothing is printed when no log was captured.
  if (m.Log.empty()) return;
  const int asked = CountLogLines(m.Log, "<IP:");
  const int local = CountLogLines(m.Log, "<CCH", "Port states");
  // Taken from the trace's frames rather than the log, by counting frames equal to the request.
  const int line = CountFrames(m.Frames, request);
  std::printf("  %s: %d requests read, %d answered locally (%.0f%%: stored answer or response cache), "
              "%d sent to the line\n",
              what, asked, local, asked ? 100.0 * local / asked : 0, line);
}

// Milliseconds a request and its answer take on the line at its speed.
double LineRoundTripMs(const Bytes& request, const Bytes& answer) {
  // Counts encoded frames, so framing overhead is included. For example, 20 bytes in all gives
  // 1000 × 10 × 20 / 19200 ≈ 10.4 ms.
  const size_t bytes = EncodeFrame(1, request.data(), static_cast<int>(request.size())).size() +
                       EncodeFrame(1, answer.data(), static_cast<int>(answer.size())).size();
  return 1000.0 * kBitsPerByte * static_cast<double>(bytes) / kLineBaud;
}

struct ForwardResult {
  Measured M;
  double LinePerSecond = 0;   // frames per second on the line
};

ForwardResult RunForwardLoad(AgentRig& rig, const std::string& label, int intervalMs,
                             const Options& o) {
  // Request 2 flat out, the same phase the probes use.
  LoadPhase phase{{{2}}, 0, 0, 20000};
  Clients clients(rig.Port(), o.ForwardClients, 1);
  ForwardResult r;
  // No OffTick, so every frame counts toward the tick figures.
  r.M = Measure(clients, phase, Target{rig.AgentPid(), &rig, intervalMs}, o.Seconds);
  // Divides by the requested seconds, not by the span between the samples.
  r.LinePerSecond = static_cast<double>(r.M.Frames.size()) / o.Seconds;
  PrintRow(label, r.M);
  std::printf("  %-30s frames on the line %.1f/s = %.2f per tick (%d of them client requests)\n", "",
              r.LinePerSecond, r.M.Ticks.FramesPerTick, CountFrames(r.M.Frames, {2}));
  return r;
}

// Lifts the soft limit on open files to the hard limit, so that the thousands of client sockets of
// the burst fit in this process. A failure is ignored, and the limit stays as it was.
void RaiseFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

void PrintIntroduction(const AgentRig& rig, const Options& o) {
  std::printf("agent: pid %d, %s/vesta-agent /console, settings as shipped except Port, IPPort,\n"
              "       IPBind=127.0.0.1 and SendUct=1; its console output goes to %s\n",
              static_cast<int>(rig.AgentPid()), rig.Folder().c_str(), rig.AgentOutput().c_str());
  std::printf("exchange: vesta-exchange, traffic on, --trace, %s; it writes each answer at once:\n"
              "       the pseudo-terminal does not pace the line at 19200 baud\n",
              rig.ExchangeRaised() ? "at nice -10" : "at normal priority (nice needs root)");
  std::printf("clients: %d epoll thread(s) in this program; %.1f s warm-up, %.1f s measured per single\n"
              "       row, %.1f s per alternating window; latency from when a request was due; flat out =\n"
              "       ask again at once\n",
              o.Threads, kWarmupSeconds, o.Seconds, o.WindowSeconds);
  std::printf("tick jitter: from the exchange's trace stamps (1 ms) of the frames it receives. The agent\n"
              "  sends from its queue only on a tick, so frames lie a whole number of ticks apart; each\n"
              "  spacing's distance from that is the jitter. The stamps add the pseudo-terminal's hand-over\n"
              "  (a kernel worker that waits for a core when the machine is busy) and the exchange's\n"
              "  wake-up: an upper bound. %d probe clients keep a forwarded request (command 2) queued so\n"
              "  that nearly every tick sends a frame; they are not in the other figures.\n", kProbeClients);
  std::printf("CPU %% is the server's (100%% = one core), 'per CPU-s' its answers per second of its CPU,\n"
              "gen. %% this program's own CPU; busy %% the whole machine's (100%% = one core), steal %% the\n"
              "share of all cores' time the hypervisor gave to other guests.\n");
}

// The run: one agent, its loads in order, the goals at the end.
class Bench {
 public:
  // Constructing rig_ makes the temporary folder. o_ is a reference, so the Options must outlive
  // the Bench.
  explicit Bench(const Options& o) : o_(o), rig_(o.Build, o.AgentOutput, o.Keep) {}
  int Run();

 private:
  void Start();
  void PrimeCache();
  void AddLocalGoals(const char* name, const LocalResult& r);
  void FixedRates();
  void CachedReads();
  void PortStates();
  void PortStatesPaced(Clients& clients, const Bytes& request, size_t answerBytes);
  void BillingRecords();
  void Forwarded();
  void ManyClients();
  void BusyLine();
  void ConnectionBurstAndMemory();
  void ForwardedFastTick();
  void PrintGoals() const;

  const Options& o_;
  AgentRig rig_;
  std::unique_ptr<HttpScraper> scraper_;
  std::vector<Goal> goals_;
  // PrimeCache writes write_ and then reads this, so that the response cache holds its answer.
  const Bytes cachedRead_{0, 30, 1};
  const Bytes write_{1, 30, 1, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  Bytes cachedAnswer_;
  // Set in Start from the real size of the answer to request 2.
  double roundTripMs_ = 0;   // of a forwarded request on a line of 19200 baud
  // Rounded to whole milliseconds for the exchange's 'delay' command: 10.4 ms becomes 10.
  long delayMs_ = 0;         // the same, as the exchange's answer delay
  // Sampled once in Start, before any load, and compared in ConnectionBurstAndMemory.
  double idleMiB_ = 0;       // the agent's resident memory after start
};

// What the issue measured before this benchmark could: the goals compare
// against these.
constexpr double kIdleMiBBefore = 17.2;
// Compared after multiplying by kMemoryNoise: 0.46 × 1.05 = 0.483 KiB.
constexpr double kKiBPerConnectionBefore = 0.46;
// Allowance for the noise of resident memory between runs.
constexpr double kMemoryNoise = 1.05;

// The order matters. The exchange must answer control commands before the billing records are
// sent. HttpPort must be set before StartAgent, because WriteSettings reads it.
void Bench::Start() {
  std::printf("Vesta Agent TCP/IP client service benchmark\n");
  std::printf("machine: %u cores, load average %s at the start (shared with other users)\n",
              std::thread::hardware_concurrency(), LoadAverage().c_str());
  std::string error;
  if (!rig_.StartExchange(error)) throw std::runtime_error(error);
  // Records for the recent billing list; the agent fetches one a second.
  for (int i = 0; i < 40; ++i)
    rig_.Control("bill 0" + std::to_string(100 + i) + " 2024-01-01 10:00:00 00:01:00 555123456 1.50");
  // A second free port, distinct from the one StartAgent picks for IPPort only if the kernel does
  // not hand out the same one twice.
  if (o_.ScrapeMs > 0) rig_.HttpPort = FreeTcpPort();
  if (!rig_.StartAgent(0, error)) throw std::runtime_error(error);
  PrintIntroduction(rig_, o_);
  if (o_.ScrapeMs > 0) {
    // Runs throughout the later loads, so its fetches add to the agent's work in every figure.
    scraper_ = std::make_unique<HttpScraper>(rig_.HttpPort, o_.ScrapeMs);
    std::printf("HTTP: /metrics and / fetched every %d ms throughout, from 127.0.0.1:%d\n", o_.ScrapeMs,
                rig_.HttpPort);
  }
  // Primed first, so the read below returns the answer the cache will serve and the reference
  // server is later given.
  PrimeCache();
  cachedAnswer_ = AskOnce(rig_.Port(), cachedRead_, 3000);
  const Bytes infoAnswer = AskOnce(rig_.Port(), {2}, 3000);
  // The round trip is based on the actual answer to request 2, so the framing and the answer's
  // length match what the line carries.
  roundTripMs_ = LineRoundTripMs({2}, infoAnswer);
  delayMs_ = std::lround(roundTripMs_);
  // Current resident size (VmRSS), not the peak.
  idleMiB_ = static_cast<double>(SampleProcess(rig_.AgentPid()).RssKiB) / kMiB;
  std::printf("agent idle after start: %.1f MiB resident (VmRSS)\n", idleMiB_);
}

// The headline: the CPU time each answer costs the agent and the reference
// at the same offered rate. Unlike a rate reached flat out it hardly
// depends on what else the machine runs (it does on cache and frequency).
void Bench::FixedRates() {
  std::printf("\n(r) CPU time per local answer at fixed offered rates: %d clients ask %s paced, "
              "%d windows of %.1f s\n    each for the agent and the reference in turn; medians, "
              "spread in brackets\n", o_.LocalClients, BytesText(cachedRead_).c_str(),
              std::max(3, o_.Windows / 2), o_.WindowSeconds * 1.5);
  std::printf("  %-8s %-26s %-26s %-18s %-18s %6s %6s\n", "offered", "agent us per answer",
              "ref. us per answer", "agent answers/s", "ref. answers/s", "busy%", "steal%");
  ReferenceSide reference(cachedAnswer_, o_);
  Clients clients(rig_.Port(), o_.LocalClients, o_.Threads);
  Options windows = o_;
  // Fewer, longer windows: the defaults of 6 windows of 1 s become 3 windows of 1.5 s.
  windows.Windows = std::max(3, o_.Windows / 2);
  windows.WindowSeconds = o_.WindowSeconds * 1.5;
  // Null Rig: no trace or log is read, so only client and process figures are taken.
  const Target agent{rig_.AgentPid(), nullptr, kDefaultIntervalMs};
  for (int rate : {10000, 25000, 50000}) {
    // Re-primed before each rate, so the cached answer cannot expire during a long run.
    PrimeCache();
    // The period each client keeps: 500 clients at 25,000/s gives 20 ms each.
    const LoadPhase paced{{cachedRead_}, cachedAnswer_.size(), 1000.0 * o_.LocalClients / rate, 3000};
    Alternation r = Alternate(clients, nullptr, agent, reference, paced, windows, false);
    // A ratio of medians. The per-window ratio series is not used here.
    const double ratio = r.ReferenceUs.Median() > 0 ? r.AgentUs.Median() / r.ReferenceUs.Median() : 0;
    std::printf("  %-8d %-26s %-26s %-18s %-18s %6.0f %6.1f   agent/ref. %.2f\n", rate,
                MedianAndSpread(r.AgentUs, 2).c_str(), MedianAndSpread(r.ReferenceUs, 2).c_str(),
                Fixed(r.AgentRate.Median(), 0).c_str(), Fixed(r.ReferenceRate.Median(), 0).c_str(),
                r.Busy.Median(), r.Steal.Median(), ratio);
    // Only the 25k and 50k rates set goals; 10k is printed for comparison.
    if (rate >= 25000)
      goals_.push_back({"(r) CPU per answer at " + std::to_string(rate / 1000) + "k/s <= 1.2x the reference's",
                        Fixed(ratio, 2) + "x (" + Fixed(r.AgentUs.Median(), 2) + " vs " +
                            Fixed(r.ReferenceUs.Median(), 2) + " us)",
                        ratio > 0 && ratio <= 1.2});
  }
}

// A write empties the cache; the read after it is forwarded and its answer
// kept for 60 s.
void Bench::PrimeCache() {
  // The write must be answered with exactly the single byte 0; any other answer stops the run.
  if (AskOnce(rig_.Port(), write_, 5000) != Bytes{0})
    throw std::runtime_error("the write of structure 30 failed");
  if (AskOnce(rig_.Port(), cachedRead_, 5000).empty())
    throw std::runtime_error("no answer to " + BytesText(cachedRead_));
}

void Bench::AddLocalGoals(const char* name, const LocalResult& r) {
  // Compared with 0.8, so a median of 80% passes even when single windows fall below it.
  const double ratio = r.FlatOut.Ratio.Median();
  goals_.push_back({std::string(name) + " answers/s >= 80% of the reference's (alternating)",
                    Fixed(100 * ratio, 0) + "% (" + Fixed(100 * r.FlatOut.Ratio.Min(), 0) + " to " +
                        Fixed(100 * r.FlatOut.Ratio.Max(), 0) + "%)",
                    ratio >= 0.8});
  const double p99 = r.Paced.Clients.PercentileMs(99);
  // A window without latencies fails this goal even though PercentileMs is still formatted.
  goals_.push_back({std::string(name) + " p99 of a local answer < 5 ms (paced)", Fixed(p99, 2) + " ms",
                    !r.Paced.Clients.LatencyUs.empty() && p99 < 5});
  const TickFigures& ticks = r.FlatOut.Ticks;
  // With fewer spacings than kFewestSpacings, the goal shows n/a instead of PASS or MISS.
  const bool measured = ticks.Spacings >= kFewestSpacings;
  goals_.push_back({std::string(name) + " tick jitter < 20 ms (p99, flat out)",
                    measured ? Fixed(ticks.P99Ms, 0) + " ms (max " + Fixed(ticks.MaxMs, 0) + ")"
                             : "too few frames on the tick (" + std::to_string(ticks.Spacings) + ")",
                    ticks.P99Ms < 20, measured});
}

void Bench::CachedReads() {
  LocalLoad a{"(a) cached structure reads: " + std::to_string(o_.LocalClients) + " clients ask " +
                  BytesText(cachedRead_) + "; the response cache answers (" +
                  std::to_string(cachedAnswer_.size()) + " bytes, valid 60 s)",
              {cachedRead_}, cachedAnswer_.size(), cachedAnswer_, [this] { PrimeCache(); }};
  AddLocalGoals("(a)", RunLocalLoad(rig_, a, o_));
}

void Bench::PortStates() {
  const Bytes portStates{0, 22, 0, 0};
  // The answer comes from a live request, so its size and bytes match what the agent serves now;
  // the reference server replays them.
  const Bytes portAnswer = AskOnce(rig_.Port(), portStates, 5000);
  LocalLoad b{"(b) port states: " + std::to_string(o_.LocalClients) + " clients ask " +
                  BytesText(portStates) + " (" + std::to_string(portAnswer.size()) +
                  "-byte answer). The stored answer is served while at most 300 ms old\n"
                  "    (TimerAN asks every 600 ms), else the response cache's (300 ms), else the "
                  "request goes to the line\n    (and the same request from other clients waits "
                  "for its answer). The extra 0 tells the clients' frames\n    from the agent's "
                  "own 0 22 0; the clients' frames are left out of the tick jitter, as one may go "
                  "out\n    at once, off the tick.",
              {portStates}, portAnswer.size(), portAnswer, [] {}, portStates};
  LocalResult rb = RunLocalLoad(rig_, b, o_);
  PrintPortStateShares(rb.FlatOut.LastAgent, "flat out (last agent window)", portStates);
  PrintPortStateShares(rb.Paced, "paced", portStates);
  AddLocalGoals("(b)", rb);
  // A fresh set of clients, connected after RunLocalLoad's clients were released.
  Clients clients(rig_.Port(), o_.LocalClients, o_.Threads);
  PortStatesPaced(clients, portStates, portAnswer.size());
}

// Three runs of the port states paced at the rate the goal names: none may
// be lost, and the slowest answers must stay within 20 ms.
void Bench::PortStatesPaced(Clients& clients, const Bytes& request, size_t answerBytes) {
  // For example, 500 clients every 100 ms gives 5,000 requests a second.
  const double rate = 1000.0 * o_.LocalClients / o_.PeriodMs;
  std::printf("  %.0f port-state requests a second (each client every %.0f ms), three runs:\n", rate,
              o_.PeriodMs);
  PrintHeader();
  const LoadPhase paced{{request}, answerBytes, o_.PeriodMs, 3000};
  const Target agent{rig_.AgentPid(), &rig_, kDefaultIntervalMs, request};
  bool allMet = true;
  std::string figures;
  for (int run = 1; run <= 3; ++run) {
    Measured m = Measure(clients, paced, agent, o_.Seconds);
    PrintRow("agent, run " + std::to_string(run), m);
    const double p99 = m.Clients.PercentileMs(99);
    // A run with no answers at all cannot pass, even with nothing lost.
    allMet = allMet && m.Clients.Lost == 0 && m.Clients.Reconnects == 0 && p99 < 20 &&
             m.Clients.Answers > 0;
    // Builds a list such as "0 lost/3.2, 0 lost/4.1, 0 lost/2.9"; PortStatesPaced appends " ms"
    // when it records the goal.
    figures += (figures.empty() ? "" : ", ") + std::to_string(m.Clients.Lost) + " lost/" + Fixed(p99, 1);
  }
  goals_.push_back({"(b) " + Fixed(rate, 0) + "/s paced: none lost, p99 < 20 ms, 3 runs",
                    figures + " ms", allMet});
}

void Bench::BillingRecords() {
  // The reference server replays this single answer to both requests 4 and 5.
  const Bytes oldestRecord = AskOnce(rig_.Port(), {5}, 3000);
  LocalLoad c{"(c) billing records: " + std::to_string(o_.LocalClients) +
                  " clients ask 4 and 5 in turn (SendUct=1): 4 walks the recent list, 5 repeats "
                  "the record;\n    past the newest record 4 answers the lone 0",
              {{4}, {5}}, 0, oldestRecord};
  LocalResult rc = RunLocalLoad(rig_, c, o_);
  PrintAnswerSizes(rc.FlatOut.LastAgent.Clients, "agent, last flat-out window");
  AddLocalGoals("(c)", rc);
}

void Bench::Forwarded() {
  std::printf("\n(d) forwarded requests: %d clients ask 2 (the information record), never cached.\n"
              "    Line round trip at 19200 baud, 10 bits a byte, request and answer frames: %.1f ms, "
              "so at most %.0f a second.\n    vesta-exchange does not pace its output: 'delay %ld' "
              "holds each answer back by that round trip.\n",
              o_.ForwardClients, roundTripMs_, 1000 / roundTripMs_, delayMs_);
  PrintHeader();
  // The exchange holds each answer for one round trip. 'delay 0' right after the measured window
  // restores it for the later loads.
  rig_.Control("delay " + std::to_string(delayMs_));
  ForwardResult d = RunForwardLoad(rig_, "agent, Interval 100 ms", kDefaultIntervalMs, o_);
  rig_.Control("delay 0");
  goals_.push_back({"(d) forwarded requests at one per tick, default Interval",
                    Fixed(d.M.Ticks.FramesPerTick, 2) + " frames per tick", d.M.Ticks.FramesPerTick >= 0.9});
}

void Bench::ManyClients() {
  std::printf("\n(m) %d clients connected, each asking %s once a second\n", o_.MemoryClients,
              BytesText(cachedRead_).c_str());
  PrintHeader();
  Clients clients(rig_.Port(), o_.MemoryClients, o_.Threads);
  Clients probes(rig_.Port(), kProbeClients, 1);
  PrimeCache();
  // A period of 1000 ms: each of the MemoryClients asks once a second.
  const LoadPhase light{{cachedRead_}, cachedAnswer_.size(), 1000, 3000};
  // Includes the probes, so the tick is measured under the light load too.
  Measured m = Measure(clients, light, Target{rig_.AgentPid(), &rig_, kDefaultIntervalMs},
                       o_.Seconds, probes.Sets()[0].get());
  PrintRow("agent, " + std::to_string(o_.MemoryClients) + " clients", m);
  goals_.push_back({"(m) resident < 64 MiB with " + std::to_string(o_.MemoryClients) + " clients",
                    Fixed(m.PeakMiB, 1) + " MiB peak (VmHWM)", m.PeakMiB < 64});
  const bool measured = m.Ticks.Spacings >= kFewestSpacings;
  goals_.push_back({"(m) tick jitter median < 5 ms, " + std::to_string(o_.MemoryClients) + " clients",
                    measured ? Fixed(m.Ticks.P50Ms, 0) + " ms (p99 " + Fixed(m.Ticks.P99Ms, 0) + ")"
                             : "too few frames on the tick (" + std::to_string(m.Ticks.Spacings) + ")",
                    m.Ticks.P50Ms < 5, measured});
}

// Clients connecting all at once, as after a restart of the network: how
// long until every one is connected and answered, and what each costs the
// agent in memory while connected.
void Bench::ConnectionBurstAndMemory() {
  const int count = o_.BurstClients;
  std::printf("\n(x) %d clients connect at once (%d handshakes in flight), each asks %s once connected\n",
              count, ConnectionBurst::kInFlight, BytesText(cachedRead_).c_str());
  PrimeCache();
  // Sampled before any burst client connects.
  const int64_t before = SampleProcess(rig_.AgentPid()).RssKiB;
  const MachineSample machineFrom = SampleMachine();
  ConnectionBurst burst;
  const BurstFigures agent = burst.Run(rig_.Port(), count, cachedRead_, 60000);
  const MachineSample machineTo = SampleMachine();
  // Sampled while every burst client is still connected; Close comes only after this.
  const int64_t after = SampleProcess(rig_.AgentPid()).RssKiB;
  burst.Close();
  // For example, 4,600 KiB more over 10,000 clients gives 0.46 KiB each. A negative value means
  // the agent's resident size shrank during the burst.
  const double perConnection = static_cast<double>(after - before) / count;
  ReferenceServer reference;
  std::string error;
  if (!reference.Start(cachedAnswer_, error)) throw std::runtime_error(error);
  // The same ConnectionBurst is reused after Close for the reference server's run.
  const BurstFigures ref = burst.Run(reference.Port(), count, cachedRead_, 60000);
  burst.Close();
  auto print = [&](const char* who, const BurstFigures& f) {
    std::printf("  %-10s all connected in %.2f s, all answered in %.2f s, %d failed\n", who,
                f.ConnectedSeconds, f.AnsweredSeconds, f.Failed);
  };
  print("agent:", agent);
  print("reference:", ref);
  std::printf("  machine busy %.0f%% of one core, steal %.1f%% during the agent's burst\n",
              BusyCores(machineFrom, machineTo, static_cast<int>(std::thread::hardware_concurrency())),
              StealPct(machineFrom, machineTo));
  std::printf("  agent resident: %.1f MiB before, %.1f MiB with %d connected: %.2f KiB per connection\n",
              static_cast<double>(before) / kMiB, static_cast<double>(after) / kMiB, count, perConnection);
  goals_.push_back({"(x) " + std::to_string(count) + " clients connected and answered < 5 s",
                    Fixed(agent.AnsweredSeconds, 2) + " s (reference " + Fixed(ref.AnsweredSeconds, 2) +
                        " s), " + std::to_string(agent.Failed) + " failed",
                    agent.Failed == 0 && agent.AnsweredSeconds < 5});
  // The limit with the allowance: 17.2 × 1.05 ≈ 18.06 MiB.
  goals_.push_back({"(x) idle resident <= " + Fixed(kIdleMiBBefore, 1) + " MiB (+5%)",
                    Fixed(idleMiB_, 1) + " MiB", idleMiB_ <= kIdleMiBBefore * kMemoryNoise});
  goals_.push_back({"(x) per connection <= " + Fixed(kKiBPerConnectionBefore, 2) + " KiB (+5%)",
                    Fixed(perConnection, 2) + " KiB", perConnection <= kKiBPerConnectionBefore * kMemoryNoise});
}

void Bench::BusyLine() {
  BusyLineOptions options;
  // At least 10 s per billing window, however short --seconds is.
  options.Seconds = std::max(o_.Seconds, 10.0);
  const BusyLineFigures f = RunBusyLine(rig_, options);
  goals_.push_back({"(l) billing requests with clients >= 50% of without",
                    Fixed(f.BillingBusy, 2) + "/s of " + Fixed(f.BillingIdle, 2) + "/s = " +
                        Fixed(100 * f.BillingShare(), 0) + "%",
                    f.BillingShare() >= 0.5});
  // Without an idle "!Err" there is nothing to compare, so the goal shows n/a. When one exists, a
  // missing busy "!Err" is a MISS.
  const bool measured = f.ErrIdleMs >= 0;
  auto seconds = [](double ms) { return ms < 0 ? std::string("none") : Fixed(ms / 1000, 1) + " s"; };
  goals_.push_back({"(l) \"!Err\" with clients within 2x without",
                    seconds(f.ErrBusyMs) + " vs " + seconds(f.ErrIdleMs),
                    measured && f.ErrBusyMs >= 0 && f.ErrBusyMs <= 2 * f.ErrIdleMs, measured});
}

void Bench::ForwardedFastTick() {
  // The agent stays at Interval 10 afterwards, which is why Run calls this last.
  rig_.StopAgent();
  std::string error;
  if (!rig_.StartAgent(10, error)) throw std::runtime_error(error);
  // With a 10.4 ms round trip, the line allows about 96 requests a second.
  const double lineLimit = 1000 / roundTripMs_;
  // The cycle rounds up to whole 10 ms ticks: ceil(10.4 / 10) × 10 = 20 ms, so 50 a second.
  const double cycleLimit = 1000.0 / (std::ceil(roundTripMs_ / 10) * 10);
  std::printf("\n(d) forwarded requests with [Timer] Interval=10 (agent restarted, pid %d): the line "
              "allows %.0f a second;\n    a request goes out on the first tick after the answer "
              "before it, which allows %.0f\n",
              static_cast<int>(rig_.AgentPid()), lineLimit, cycleLimit);
  PrintHeader();
  rig_.Control("delay " + std::to_string(delayMs_));
  // Paced by the exchange's delay; the unpaced run after 'delay 0' is printed beside it but sets
  // no goal.
  ForwardResult paced = RunForwardLoad(rig_, "agent, 19200 baud round trip", 10, o_);
  rig_.Control("delay 0");
  ForwardResult unpaced = RunForwardLoad(rig_, "agent, unpaced pseudo-terminal", 10, o_);
  // Compared with the line's limit, not with the tick-cycle limit.
  const double share = paced.LinePerSecond / lineLimit;
  goals_.push_back({"(d) Interval 10 ms: within 10% of the line's limit",
                    Fixed(paced.LinePerSecond, 0) + "/s = " + Fixed(100 * share, 0) + "% of " +
                        Fixed(lineLimit, 0) + "/s (unpaced " + Fixed(unpaced.LinePerSecond, 0) + "/s)",
                    share >= 0.9});
}

void Bench::PrintGoals() const {
  if (scraper_)
    std::printf("\nHTTP: %ld pages fetched (last /metrics %ld bytes, / %ld bytes), %ld fetches failed\n",
                scraper_->Fetched(), scraper_->MetricsBytes(), scraper_->PageBytes(), scraper_->Failed());
  std::printf("\nGoals (load average now %s; busy and steal are printed beside each figure above)\n",
              LoadAverage().c_str());
  for (const Goal& g : goals_)
    std::printf("  %-52s %-42s %s\n", g.Text.c_str(), g.Figure.c_str(),
                !g.Measured ? "n/a" : g.Pass ? "PASS" : "MISS");
  if (o_.Keep) std::printf("\nkept: %s\n", rig_.Folder().c_str());
}

int Bench::Run() {
  // Raised first, before any client connects.
  RaiseFileLimit();
  Start();
  if (o_.Runs('r')) FixedRates();
  if (o_.Runs('a')) CachedReads();
  if (o_.Runs('b')) PortStates();
  if (o_.Runs('c')) BillingRecords();
  if (o_.Runs('d')) Forwarded();
  if (o_.Runs('m')) ManyClients();
  if (o_.Runs('l')) BusyLine();
  if (o_.Runs('x')) ConnectionBurstAndMemory();
  // Last: it restarts the agent.
  if (o_.Runs('d')) ForwardedFastTick();
  PrintGoals();
  // Returns 0 even when goals are missed; only a thrown error gives exit code 1.
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Each line as it comes, also into a pipe or a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Options options;
  // Exit codes: 2 for bad options, 0 for --help, 1 for an exception during the run.
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  if (options.Help) {
    std::printf("%s", kUsage);
    return 0;
  }
  try {
    // The temporary Bench is destroyed when Run returns or throws. Its rig then stops the agent
    // and exchange and removes the folder unless --keep was given.
    return Bench(options).Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "client-load: %s\n", e.what());
    return 1;
  }
}

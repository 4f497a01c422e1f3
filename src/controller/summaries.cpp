// Once a second: what was counted instead of logged line by line is said,
// and connections that owe nothing or stay silent too long are finished.
#include "controller/main_form.h"
#include "platform/core/application.h"

namespace {
// Uses the singular for exactly one request: "1 client request dropped: ".
std::string Requests(int64_t n) {
  return std::to_string(n) + (n == 1 ? " client request dropped: " : " client requests dropped: ");
}
}  // namespace

// Folded repeats are said first, then the loss counts, then half-closed and idle connections are
// finished.
void TMainForm::TimerSummaryTimer() {
  const int64_t now = Application->MonotonicMs();
  if (int64_t n = FLogFold.DueRepeats(now); n > 0)
    AppendLogLine(FLogFold.Tag(), "last line repeated " + std::to_string(n) + " times");
  SayLossEpisodes(false);
  FinishHalfClosedClients();
  CloseIdleClients();
}

// With all set, each episode gives up its whole count, not only what is due now.
void TMainForm::SayLossEpisodes(bool all) {
  const int64_t now = Application->MonotonicMs();
  auto due = [&](TLossEpisode& episode) { return all ? episode.TakeAll() : episode.TakeDue(now); };
  const struct {
    TLossEpisode* Episode;
    const char* Why;
  } drops[] = {{&FQueueFullDrops, "queue full"},
               {&FLinkDownDrops, "no link to the exchange"},
               {&FQueueRestartDrops, "the request queue was started afresh"}};
  for (const auto& d : drops)
    if (int64_t n = due(*d.Episode); n > 0) LogEvent("!Err", Requests(n) + d.Why);
  for (int kind = 0; kind < taKinds; ++kind)
    if (int64_t n = due(FTurnedAway[kind]); n > 1)
      LogEvent("<IP:", std::to_string(n) + " connections turned away in all: " + FTurnedAwayWhy[kind]);
  if (int64_t n = due(FIdleClosed); n > 0)
    LogEvent("<IP:", std::to_string(n) + (n == 1 ? " connection" : " connections") +
                         " closed after IPIdleTimeout=" + std::to_string(IPIdleTimeout) +
                         " s without a request");
}

// The timeout is given in seconds and passed on in milliseconds; for example, 300 s gives 300000.
// Closed connections are counted into FIdleClosed and reported later by SayLossEpisodes.
void TMainForm::CloseIdleClients() {
  if (IPIdleTimeout <= 0 || !ServerSocket1.Active()) return;
  const int closed = ServerSocket1.CloseIdle(static_cast<int64_t>(IPIdleTimeout) * 1000);
  if (closed > 0) FIdleClosed.Add(Application->MonotonicMs(), closed);
}

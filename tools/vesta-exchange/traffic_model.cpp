/*
 * Drives the ports of a shared ExchangeModel through simulated calls in fixed steps of virtual
 * time. AdvanceTo runs each step that has fallen due, and Step checks every port against its own
 * Call record. A port may advance a call already being tracked, start a new call if idle, or adopt
 * a call the scenario left on it. Calls go from ringing or dialling to talking, then either end
 * and queue a billing line, or, if incoming, may be transferred. Every random choice is drawn from
 * one SeededRandom, so a seed fixes the sequence of draws.
 */
#include "traffic_model.h"

#include <algorithm>

#include "call_control.h"

namespace exchange {

// Each call adds a fixed constant to the state, then scrambles that value with two
// xor-shift-multiply rounds and a final xor-shift.
uint64_t SeededRandom::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

int SeededRandom::Between(int low, int high) {
  if (high <= low) return low;
  // Example: Between(1, 100) takes Next() % 100, which is 0..99, and adds 1.
  return low + static_cast<int>(Next() % static_cast<uint64_t>(high - low + 1));
}

TrafficModel::TrafficModel(ExchangeModel& model, ExchangeClock clock, TrafficSettings settings)
    : model_(model),
      clock_(clock),
      settings_(std::move(settings)),
      random_(settings_.Seed),
      nextStepMs_(std::max(1, settings_.StepMs)) {
  // The clamp keeps the AdvanceTo loop moving. With a StepMs of 0, nextStepMs_ would never pass
  // nowMs and the loop would never end.
  settings_.StepMs = std::max(1, settings_.StepMs);
}

void TrafficModel::AdvanceTo(int64_t nowMs) {
  if (!settings_.Enabled) return;
  // Example: StepMs 1000, nextStepMs_ 1000, AdvanceTo(3500) steps at 1000, 2000 and 3000, leaving
  // nextStepMs_ at 4000.
  while (nextStepMs_ <= nowMs) {
    Step(nextStepMs_);
    nextStepMs_ += settings_.StepMs;
  }
}

void TrafficModel::SetEnabled(bool enabled, int64_t nowMs) {
  // The count restarts only when traffic goes from off to on; enabling it again while it is on
  // keeps the current schedule.
  if (enabled && !settings_.Enabled) nextStepMs_ = nowMs + settings_.StepMs;
  settings_.Enabled = enabled;
}

void TrafficModel::Step(int64_t atMs) {
  // Resizing keeps one Call per port even if ports were added since the last step.
  calls_.resize(model_.Ports.size());
  for (size_t port = 0; port < model_.Ports.size(); ++port) {
    const uint8_t state = model_.Ports[port].State;
    if (calls_[port].Active)
      StepCall(port, atMs);
    else if (state == kPortIdle)
      MaybeStartCall(port);
    else if (state == kPortRinging || state == kPortDialling || state == kPortTalking)
      AdoptCall(port, atMs);
  }
}

void TrafficModel::MaybeStartCall(size_t port) {
  // With CallPerMille 30, the draw from 1..1000 starts a call only when it is at most 30, about 3%
  // per idle port and step.
  if (random_.Between(1, 1000) > settings_.CallPerMille) return;
  Call& call = calls_[port];
  Port& state = model_.Ports[port];
  call = Call{};
  call.Active = true;
  call.Incoming = random_.Between(1, 100) <= settings_.IncomingPercent;
  call.Number = RandomExternalNumber();
  if (call.Incoming) {
    state.State = kPortRinging;
    state.Flags |= kFlagCallerData;
    state.Caller = call.Number;
    call.StepsLeft = random_.Between(settings_.RingMinSteps, settings_.RingMaxSteps);
  } else {
    state.State = kPortDialling;
    call.StepsLeft = random_.Between(settings_.DialMinSteps, settings_.DialMaxSteps);
  }
}

void TrafficModel::AdoptCall(size_t port, int64_t atMs) {
  // A call the scenario set up: it goes on from its present state.
  Call& call = calls_[port];
  const Port& state = model_.Ports[port];
  call = Call{};
  call.Active = true;
  // A talking port that carries caller data counts as incoming.
  call.Incoming = state.State == kPortRinging || !state.Caller.empty();
  call.Number = state.Caller.empty() ? RandomExternalNumber() : state.Caller;
  // Adopted calls are timed from the step that adopts them, whatever state the port is in.
  call.TalkStartMs = atMs;
  call.StepsLeft = state.State == kPortTalking
                       ? random_.Between(settings_.TalkMinSteps, settings_.TalkMaxSteps)
                       : random_.Between(settings_.RingMinSteps, settings_.RingMaxSteps);
}

void TrafficModel::StepCall(size_t port, int64_t atMs) {
  Call& call = calls_[port];
  Port& state = model_.Ports[port];
  if (state.State != kPortRinging && state.State != kPortDialling &&
      state.State != kPortTalking) {
    call.Active = false;  // someone else changed the port; forget the call
    return;
  }
  // The count drops before the test, so a StepsLeft of 2 ends this phase on the second step.
  if (--call.StepsLeft > 0) return;
  if (state.State == kPortTalking) {
    if (!MaybeTransfer(port)) FinishCall(port, atMs);
    return;
  }
  state.State = kPortTalking;   // answered, or the far end picked up
  call.TalkStartMs = atMs;
  call.StepsLeft = random_.Between(settings_.TalkMinSteps, settings_.TalkMaxSteps);
}

void TrafficModel::FinishCall(size_t port, int64_t atMs) {
  Call& call = calls_[port];
  Port& state = model_.Ports[port];
  state.State = kPortIdle;
  state.Flags = 0;
  state.Caller.clear();
  ++finished_;
  // Whole seconds, truncated: a call that starts talking at 1000 ms and ends at 8500 ms bills 7.
  if (settings_.QueueBilling)
    model_.Billing.Add(BillingText(clock_.At(call.TalkStartMs), state.Number, call.Incoming,
                                   call.Number, (atMs - call.TalkStartMs) / 1000));
  call = Call{};
}

bool TrafficModel::MaybeTransfer(size_t port) {
  Call& call = calls_[port];
  if (!call.Incoming || random_.Between(1, 100) > settings_.TransferPercent) return false;
  if (!TransferCall(model_, port)) return false;
  // The call now rings elsewhere; the next step adopts it there.
  call = Call{};
  return true;
}

std::string TrafficModel::RandomExternalNumber() {
  const auto& numbers = settings_.ExternalNumbers;
  if (!numbers.empty())
    return numbers[random_.Between(0, static_cast<int>(numbers.size()) - 1)];
  // A made-up number is "06" followed by eight random digits.
  std::string number = "06";
  for (int i = 0; i < 8; ++i) number += static_cast<char>('0' + random_.Between(0, 9));
  return number;
}

std::string BillingText(const CivilTime& start, const std::string& extension, bool incoming,
                        const std::string& number, int64_t seconds) {
  return FormatCivilTime(start) + ";" + extension + ";" + (incoming ? "IN" : "OUT") + ";" +
         number + ";" + std::to_string(seconds);
}

}  // namespace exchange

#include "call_control.h"

namespace exchange {

namespace {
constexpr uint8_t kSpeaker = 83, kMicrophone = 84, kPark = 87, kTransfer = 88, kVolumeUp = 91,
                  kVolumeDown = 92;
constexpr size_t kDialLength = 10;   // 18, port, eight digit codes

// The ringing port at queue position n (the order command 33 lists them in).
Port* QueuedCall(ExchangeModel& model, int n) {
  for (auto& port : model.Ports)
    if (port.State == kPortRinging && n-- == 0) return &port;
  return nullptr;
}

void CallControl(ExchangeModel& model, size_t line, const std::vector<uint8_t>& request) {
  Port& port = model.Ports[line];
  if (request.size() == kDialLength) {
    if (port.State == kPortIdle) port.State = kPortDialling;
    return;
  }
  switch (request[2]) {
    case kPark:
      if (port.State == kPortTalking) port.State = kPortHeld;
      else if (port.State == kPortHeld) port.State = kPortTalking;
      break;
    case kTransfer:
      if (port.State == kPortTalking || port.State == kPortHeld) TransferCall(model, line);
      break;
    case kSpeaker: case kMicrophone: case kVolumeUp: case kVolumeDown:
    default:
      break;   // the operator's set only: nothing the ports show
  }
}
}  // namespace

bool TransferCall(ExchangeModel& model, size_t from) {
  const size_t count = model.Ports.size();
  for (size_t step = 1; step < count; ++step) {
    Port& to = model.Ports[(from + step) % count];
    if (to.State != kPortIdle) continue;
    Port& source = model.Ports[from];
    to.State = kPortRinging;
    to.Caller = source.Caller;
    to.Flags = source.Caller.empty() ? 0 : kFlagCallerData;
    source.State = kPortIdle;
    source.Flags = 0;
    source.Caller.clear();
    return true;
  }
  return false;
}

void ApplyCallCommand(ExchangeModel& model, const std::vector<uint8_t>& request) {
  if (request.size() < 3) return;
  switch (request[0]) {
    case 18:
      if (request[1] < model.Ports.size()) CallControl(model, request[1], request);
      break;
    case 34:   // take the call at queue position request[2]: it is answered
      if (Port* call = QueuedCall(model, request[2])) call->State = kPortTalking;
      break;
    case 38:   // take back the call held at port request[2]
      if (request[2] < model.Ports.size() && model.Ports[request[2]].State == kPortHeld)
        model.Ports[request[2]].State = kPortTalking;
      break;
    default:   // 36, short number: acknowledged
      break;
  }
}

}  // namespace exchange

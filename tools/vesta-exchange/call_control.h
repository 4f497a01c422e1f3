#pragma once
// What the operator's call-control commands do to the ports: take a call
// from the queue, park it and take it back, transfer it, dial.
#include <cstdint>
#include <vector>

#include "exchange_model.h"

namespace exchange {

// Applies a command 18, 34, 36 or 38 whose port byte is in range. A
// command that finds nothing to act on (an empty queue position, a port
// not on hold) changes nothing; the exchange acknowledges it all the same.
void ApplyCallCommand(ExchangeModel& model, const std::vector<uint8_t>& request);

// Moves the call on port `from` to ring at the next idle port after it,
// caller data and all; false when every other port is busy.
bool TransferCall(ExchangeModel& model, size_t from);

}  // namespace exchange

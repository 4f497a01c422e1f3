// vesta-exchange's control commands, one a line, on a simulated exchange of
// the default scenario. Properties: every line gets one reply line that
// begins with "ok" or "error", and the exchange keeps answering the line
// (time passes and its output is taken after each command).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "scenario.h"
#include "simulated_exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  exchange::SimulatedExchange exchange(exchange::DefaultScenario());
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0, lines = 0;
  while (start <= input.size() && lines++ < 64) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    const std::string reply = exchange.Control(input.substr(start, end - start));
    FUZZ_CHECK(reply.rfind("ok", 0) == 0 || reply.rfind("error", 0) == 0);
    FUZZ_CHECK(reply.find('\n') == std::string::npos);
    exchange.Advance(1000);
    exchange.TakeOutput();
    start = end + 1;
  }
  return 0;
}

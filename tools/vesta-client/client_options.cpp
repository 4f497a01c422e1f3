/*
 * Reads vesta-client's arguments left to right into ClientOptions, so options and request bytes
 * may be mixed and a repeated option keeps its last value. Number options share one code path
 * through a table of names, member pointers and allowed ranges. Any argument that is neither a
 * known option nor shaped like one is taken as a request byte. The checks on the request's size
 * come only after the loop, and they are skipped when help or the version is asked for.
 */
#include "client_options.h"

#include <charconv>
#include <climits>

namespace {

// Plain decimal digits only: "0x10", "+1" or "1e2" are not numbers here.
bool ParseDecimal(const std::string& text, int& value) {
  // At most 9 digits keeps every accepted text at or below 999999999, which fits in an int, so
  // from_chars cannot overflow. The largest time-out that can be given is therefore 999999999 even
  // though its table maximum is INT_MAX.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

// A dash followed by a digit, as in "-5", is not an option. It goes on to be read as a byte and
// fails there with the byte message. A lone "-" is treated the same way.
bool IsOption(const std::string& arg) {
  return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
}

// The member pointer lets one branch of the parser write whichever int field the option names.
struct NumberOption {
  const char* Name;
  int ClientOptions::*Field;
  int Min, Max;
};

// --every and --count accept 0, with --count 0 meaning "until interrupted". --port is held to the
// range of TCP ports.
const NumberOption kNumberOptions[] = {
    {"--port", &ClientOptions::Port, 1, 65535},
    {"--timeout", &ClientOptions::TimeoutMs, 1, INT_MAX},
    {"--every", &ClientOptions::EveryMs, 0, INT_MAX},
    {"--count", &ClientOptions::Count, 0, INT_MAX},
};

// "256" and "-1" are refused, while "007" is accepted as 7, since only digits and the value are
// checked.
bool ParseByte(const std::string& arg, std::vector<uint8_t>& request, std::string& error) {
  int value = 0;
  if (!ParseDecimal(arg, value) || value > 255) {
    error = "'" + arg + "' is not a byte: give each byte as a decimal number 0..255";
    return false;
  }
  request.push_back(static_cast<uint8_t>(value));
  return true;
}

}  // namespace

const char* ClientUsage() {
  return "usage: vesta-client [options] BYTE...\n"
         "Sends one request to the agent's TCP client service and prints its answer.\n"
         "The request is given as decimal bytes, byte 0 the exchange command:\n"
         "  vesta-client 0 25 3     read block 3 of structure 25\n"
         "  vesta-client 4          the next billing record\n"
         "Options:\n"
         "  --host H        the agent's host (default localhost)\n"
         "  --port P        the agent's port, its IPPort (default 1234)\n"
         "  --timeout MS    wait at most MS ms for the connection and for each answer\n"
         "                  (default 2000)\n"
         "  --count N       send the request N times on the one connection, each after\n"
         "                  the answer to the one before (default 1; 0: until interrupted)\n"
         "  --every MS      start a request every MS ms (default 1000)\n"
         "  --raw           write the answer bytes only, nothing else, to standard output\n"
         "  --help          this text\n"
         "  --version       the version\n"
         "An answer is complete when 50 ms pass without more bytes, or when the agent\n"
         "closes the connection.\n"
         "Exit codes:\n"
         "  0  every request answered (whatever the answer's status byte)\n"
         "  1  the connection was closed or reset before an answer, or the answer\n"
         "     passed 65536 bytes\n"
         "  2  bad arguments: unknown option, bad value, no bytes, a byte outside 0..255,\n"
         "     more than 500 bytes\n"
         "  3  cannot connect: refused, unreachable, unknown host, or not within the time-out\n"
         "  4  time-out: no answer within --timeout\n";
}

bool ParseClientOptions(int argc, char** argv, ClientOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the value whatever it looks like, so "--host --raw" sets the host
    // to "--raw".
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    const NumberOption* number = nullptr;
    for (const auto& candidate : kNumberOptions)
      if (arg == candidate.Name) number = &candidate;
    std::string text;
    if (arg == "--help" || arg == "-h") {
      options.Help = true;
    } else if (arg == "--version") {
      options.Version = true;
    } else if (arg == "--raw") {
      options.Raw = true;
    } else if (arg == "--host") {
      if (!value(options.Host)) return false;
      // An empty argument, as from --host "", is refused instead of being passed to the name
      // lookup.
      if (options.Host.empty()) {
        error = "--host needs a host name or address";
        return false;
      }
    } else if (number) {
      int parsed = 0;
      if (!value(text)) return false;
      // Example: "--port 70000" gives "--port takes a whole number from 1 to 65535, not '70000'".
      // Options with no upper limit say "from N up" instead.
      if (!ParseDecimal(text, parsed) || parsed < number->Min || parsed > number->Max) {
        error = arg + " takes a whole number from " + std::to_string(number->Min) +
                (number->Max == INT_MAX ? " up" : " to " + std::to_string(number->Max)) +
                ", not '" + text + "'";
        return false;
      }
      options.*(number->Field) = parsed;
    } else if (IsOption(arg)) {
      error = "unknown option '" + arg + "' (see --help)";
      return false;
    } else if (!ParseByte(arg, options.Request, error)) {
      return false;
    }
  }
  // Help and version end parsing with success even without request bytes, but only once every
  // argument has parsed.
  if (options.Help || options.Version) return true;
  if (options.Request.empty()) {
    error = "no request: give its bytes, for example 0 25 3 (see --help)";
    return false;
  }
  // More than 500 bytes is refused here, since the agent would not take them as one request.
  if (options.Request.size() > kMaxRequestBytes) {
    error = "the request has " + std::to_string(options.Request.size()) +
            " bytes; the agent takes at most " + std::to_string(kMaxRequestBytes);
    return false;
  }
  return true;
}

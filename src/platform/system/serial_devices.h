#pragma once
// The serial devices present on this machine, as the port dialog offers
// them: /dev/serial/by-id/* (stable names of USB adapters), /dev/ttyUSB*,
// /dev/ttyACM*, and /dev/ttyS4 and up where a UART answers (/dev/ttyS0 to
// S3 are COM1 to COM4 already). root prefixes every path, for tests.
#include <string>
#include <vector>

std::vector<std::string> SerialDevicesPresent(const std::string& root = "");

/*
 * Edits port strings as plain text, splitting them at the first ":" into a device part and the
 * rest; only WithSpeed looks past that ":".
 */
#include "link/port_string.h"

#include <cctype>

namespace {
bool IsComWithOneDigit(const std::string& device) {
  // The device must be exactly "COM" in any letter case plus one digit from 0 to 9, so "com7"
  // passes and "COM12" does not.
  if (device.size() != 4 || !std::isdigit(static_cast<unsigned char>(device[3]))) return false;
  for (int i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(device[static_cast<size_t>(i)])) != "COM"[i]) return false;
  return true;
}
}  // namespace

std::string PortDevicePart(const std::string& portString) {
  return portString.substr(0, portString.find(':'));
}

int ComPortIndex(const std::string& portString) {
  std::string device = PortDevicePart(portString);
  // Example: "com3:9600" gives 2, while "COM5" or "COM0" gives -1.
  if (!IsComWithOneDigit(device) || device[3] < '1' || device[3] > '4') return -1;
  return device[3] - '1';
}

std::string WithComPort(const std::string& portString, int index) {
  std::string result = portString;
  if (IsComWithOneDigit(PortDevicePart(portString))) {
    // Only the digit changes, so "com2:9600" with index 3 keeps its case and becomes "com4:9600".
    result[3] = static_cast<char>('1' + index);
    return result;
  }
  return WithDevice(portString, "COM" + std::to_string(index + 1));
}

std::string WithDevice(const std::string& portString, const std::string& device) {
  size_t colon = portString.find(':');
  return device + (colon == std::string::npos ? "" : portString.substr(colon));
}

std::optional<std::string> WithSpeed(const std::string& portString, const std::string& speed) {
  size_t colon = portString.find(':');
  if (colon == std::string::npos) return std::nullopt;
  size_t baud = portString.find("baud=", colon);
  if (baud != std::string::npos) {
    size_t from = baud + 5;
    size_t to = portString.find_first_not_of("0123456789", from);
    // Example: "COM2:baud=9600 parity=n" with "19200" becomes "COM2:baud=19200 parity=n"; the text
    // after the digits is kept.
    return portString.substr(0, from) + speed + (to == std::string::npos ? "" : portString.substr(to));
  }
  size_t comma = portString.find(',', colon);
  if (comma == std::string::npos) return std::nullopt;
  // Example: "COM2:9600,N,8,1" with "19200" becomes "COM2:19200,N,8,1"; everything from the first
  // comma after the ":" is kept.
  return portString.substr(0, colon + 1) + speed + portString.substr(comma);
}

#pragma once
// Editing a port string "COM2:19200,N,8,1" or "/dev/ttyUSB0:19200,N,8,1":
// its device part (before the first ":") and its speed, the rest kept.
#include <optional>
#include <string>

// 0 to 3 when the device part is COM1 to COM4 (any letter case), else -1.
int ComPortIndex(const std::string& portString);
// The part before the first ":", or the whole string without one.
std::string PortDevicePart(const std::string& portString);
// The string for COM port index + 1: a "COM" + one digit device has its
// fourth character replaced; any other device part (a path, COM12) is
// replaced whole by "COM" + (index + 1).
std::string WithComPort(const std::string& portString, int index);
// The string with its device part replaced whole by device.
std::string WithDevice(const std::string& portString, const std::string& device);
// The string with another speed: "COM2:" + speed + the rest from the first
// ","; in the "baud=" form the number after "baud=" is replaced. No speed
// to replace (no ":" or no "," and no "baud="): nothing.
std::optional<std::string> WithSpeed(const std::string& portString, const std::string& speed);

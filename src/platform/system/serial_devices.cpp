#include "platform/system/serial_devices.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Names in folder that begin with prefix, sorted ("ttyUSB10" after "ttyUSB9").
std::vector<std::string> Entries(const fs::path& folder, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size()) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return names;
}

// The kernel makes ttyS nodes whether or not a UART is behind them; its
// port type 0 says there is none. Without /sys every node counts.
bool UartPresent(const std::string& root, const std::string& name) {
  std::error_code ec;
  if (!fs::exists(root + "/sys/class/tty", ec)) return true;
  std::ifstream type(root + "/sys/class/tty/" + name + "/type");
  int value = 0;
  return type >> value && value != 0;
}

}  // namespace

std::vector<std::string> SerialDevicesPresent(const std::string& root) {
  std::vector<std::string> devices;
  for (const auto& name : Entries(root + "/dev/serial/by-id", ""))
    devices.push_back("/dev/serial/by-id/" + name);
  for (const char* prefix : {"ttyUSB", "ttyACM"})
    for (const auto& name : Entries(root + "/dev", prefix)) devices.push_back("/dev/" + name);
  for (const auto& name : Entries(root + "/dev", "ttyS")) {
    std::string number = name.substr(4);
    if (number.find_first_not_of("0123456789") != std::string::npos) continue;
    if (std::stoi(number) >= 4 && UartPresent(root, name)) devices.push_back("/dev/" + name);
  }
  return devices;
}

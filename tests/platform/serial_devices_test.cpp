/*
 * Builds a fake /dev and /sys under a temp root and checks which serial nodes SerialDevicesPresent
 * reports, and in what order. Each node is an empty file; a ttyS node's /sys type decides whether
 * it counts.
 */
#include "platform/system/serial_devices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(SerialDevices, ListsAdaptersByIdUsbAcmAndUartsBeyondCom4) {
  fs::path root = fs::temp_directory_path() / ("vesta-devs-" + std::to_string(::getpid()));
  fs::create_directories(root / "dev/serial/by-id");
  // Some names must be skipped: ttyS0 and ttyS3, ttySx, a bare ttyUSB and tty0.
  for (const char* node : {"ttyUSB10", "ttyUSB9", "ttyACM0", "ttyS0", "ttyS3", "ttyS4", "ttyS5", "ttySx",
                           "ttyUSB", "tty0", "serial/by-id/usb-FTDI-port0"})
    std::ofstream(root / "dev" / node);
  // ttyS4 has a UART behind it, ttyS5 none.
  for (auto [name, type] : {std::pair{"ttyS4", "4"}, std::pair{"ttyS5", "0"}}) {
    fs::create_directories(root / "sys/class/tty" / name);
    std::ofstream(root / "sys/class/tty" / name / "type") << type << "\n";
  }
  // Expected order: by-id links first, then ttyUSB in numeric order (9 before 10), then ttyACM,
  // then ttyS nodes from 4 up whose /sys type is not 0.
  EXPECT_EQ(SerialDevicesPresent(root.string()),
            (std::vector<std::string>{"/dev/serial/by-id/usb-FTDI-port0", "/dev/ttyUSB9", "/dev/ttyUSB10",
                                      "/dev/ttyACM0", "/dev/ttyS4"}));
  fs::remove_all(root / "sys");
  // Without /sys, ttyS5 is reported too.
  EXPECT_EQ(SerialDevicesPresent(root.string()).back(), "/dev/ttyS5") << "without /sys every node counts";
  fs::remove_all(root);
  // With the root gone the list is empty rather than an error.
  EXPECT_TRUE(SerialDevicesPresent(root.string()).empty());
}

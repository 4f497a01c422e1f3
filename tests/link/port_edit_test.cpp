/*
 * Tests of the port string editing helpers, each checked against a table of port strings.
 * ComPortIndex gives a zero-based index for COM1 to COM4 in any letter case, and -1 for anything
 * else. WithComPort and WithDevice swap the device before the ":" and keep the mode text after it.
 * WithSpeed swaps the speed in the mode and gives no value when it finds nothing to replace.
 */
#include <gtest/gtest.h>

#include "link/port_string.h"

TEST(PortEdit, ComIndexOnlyForComOneToFour) {
  struct Case {
    const char* port;
    int index;
  };
  // COM5, COM0, COM12, Linux paths and the empty string all give -1. A bare "COM2" with no mode
  // still gives 1.
  for (const Case& c : {Case{"COM1:19200,N,8,1", 0}, Case{"com4:9600,N,8,1", 3}, Case{"COM5:9600,N,8,1", -1},
                        Case{"COM0:9600,N,8,1", -1}, Case{"COM12:9600,N,8,1", -1},
                        Case{"/dev/ttyUSB0:19200,N,8,1", -1}, Case{"COM2", 1}, Case{"", -1}})
    EXPECT_EQ(ComPortIndex(c.port), c.index) << c.port;
}

TEST(PortEdit, ChoosingAPortReplacesTheDeviceAndKeepsTheMode) {
  struct Case {
    const char* port;
    int index;
    const char* device;  // nullptr: a COM port by index
    const char* expected;
  };
  // Index 3 gives COM4, and an existing lower-case "com" stays lower case. The old device is
  // replaced whole, even a /dev path, and the mode, including a flow control field, is kept
  // unchanged.
  const Case cases[] = {
      {"COM2:19200,N,8,1", 3, nullptr, "COM4:19200,N,8,1"},
      {"com2:19200,N,8,1", 0, nullptr, "com1:19200,N,8,1"},
      {"COM12:19200,N,8,1", 2, nullptr, "COM3:19200,N,8,1"},
      {"/dev/ttyUSB0:38400,E,7,2", 1, nullptr, "COM2:38400,E,7,2"},
      {"COM2:19200,N,8,1", 0, "/dev/serial/by-id/usb-FTDI_X-if00-port0",
       "/dev/serial/by-id/usb-FTDI_X-if00-port0:19200,N,8,1"},
      {"/dev/ttyUSB0:57600,N,8,1,x", 0, "/dev/ttyACM1", "/dev/ttyACM1:57600,N,8,1,x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.device ? WithDevice(c.port, c.device) : WithComPort(c.port, c.index), c.expected) << c.port;
}

TEST(PortEdit, SpeedReplacesTheFieldBeforeTheFirstComma) {
  struct Case {
    const char* port;
    const char* expected;  // nullptr: nothing to replace
  };
  // A comma-separated mode gets its first field replaced, even an empty one, and the baud= form
  // gets its baud value replaced. "COM2:19200" and "COM2" give no value.
  const Case cases[] = {
      {"COM2:19200,N,8,1", "COM2:57600,N,8,1"},
      {"/dev/ttyUSB0:9600,N,8,1", "/dev/ttyUSB0:57600,N,8,1"},
      {"COM2:,N,8,1", "COM2:57600,N,8,1"},
      {"COM2:baud=19200 parity=N data=8 stop=1", "COM2:baud=57600 parity=N data=8 stop=1"},
      {"COM2:19200", nullptr},
      {"COM2", nullptr},
  };
  for (const Case& c : cases) {
    auto result = WithSpeed(c.port, "57600");
    if (c.expected) {
      ASSERT_TRUE(result.has_value()) << c.port;
      EXPECT_EQ(*result, c.expected);
    } else {
      EXPECT_FALSE(result.has_value()) << c.port;
    }
  }
}

// Device names, mode strings and TCommPax::Set.
#include <gtest/gtest.h>

#include "link/commpax.h"
#include "link/mode_string.h"
#include "platform/system/serial_path.h"
#include "platform/virtual/virtual_serial.h"

namespace {

TEST(SerialDevicePath, MapsComNamesAndKeepsPaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"COM1", "/dev/ttyS0"},   {"COM2", "/dev/ttyS1"},         {"Com2", "/dev/ttyS1"},
      {"com10", "/dev/ttyS9"},  {"COM256", "/dev/ttyS255"},     {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"/dev/pts/5", "/dev/pts/5"},
      {"COM0", ""},             {"COMx", ""},                   {"COM", ""},
      {"", ""},                 {"COM01", ""},                  {"COM257", ""},
      {"COM2 ", ""},            {"LPT1", ""},                   {"ttyS0", ""},
  };
  // COMn maps to /dev/ttySn-1 for n from 1 to 256, whatever the case of "com", and the /dev paths
  // shown pass through unchanged. Leading zeros, a trailing space, n out of range and other names
  // all give an empty path.
  for (const auto& [name, path] : cases) EXPECT_EQ(SerialDevicePath(name), path) << name;
}

// An empty optional means the mode string leaves that setting as it is; the two flow control flags
// default to off.
struct ModeCase {
  const char* Mode;
  bool Accepted;
  std::optional<int> Baud = {};
  std::optional<TParity> Parity = {};
  std::optional<int> Data = {};
  std::optional<TStopBits> Stop = {};
  bool XonXoff = false;
  bool RtsCts = false;
};

TEST(ParseModeString, ReadsBothFormsAsTheModeCommand) {
  using P = TParity;
  using S = TStopBits;
  // A two-digit rate stands for a longer one: 96 → 9600, 19 → 19200 and 11 → 110, and "11" alone
  // also brings two stop bits. A fifth field "x" selects XON/XOFF and "p" selects RTS/CTS. An
  // empty string is accepted and sets nothing.
  const ModeCase cases[] = {
      {"19200,N,8,1", true, 19200, P::None, 8, S::One},
      {"9600,E,7,1", true, 9600, P::Even, 7, S::One},
      {"96,n,8,1", true, 9600, P::None, 8, S::One},
      {"19,o,5,2", true, 19200, P::Odd, 5, S::Two},
      {"11", true, 110, {}, {}, S::Two},  // 110 baud brings 2 stop bits
      {"110,n,8,1", true, 110, P::None, 8, S::One},
      {"12345,N,8,1", true, 12345, P::None, 8, S::One},
      {"256000,m,8,1.5", true, 256000, P::Mark, 8, S::OnePointFive},
      {"9600,s,6", true, 9600, P::Space, 6, {}},
      {"9600", true, 9600, {}, {}, {}},
      {",,7", true, {}, {}, 7, {}},
      {" 9600 , N , 8 , 1 ", true, 9600, P::None, 8, S::One},
      {"", true, {}, {}, {}, {}},
      {"baud=1200 parity=N data=8 stop=1", true, 1200, P::None, 8, S::One},
      {"BAUD=96 PARITY=e", true, 9600, P::Even, {}, {}},
      {"stop=1.5 data=5", true, {}, {}, 5, S::OnePointFive},
      {"9600,N,8,1,x", true, 9600, P::None, 8, S::One, true, false},
      {"9600,N,8,1,P", true, 9600, P::None, 8, S::One, false, true},
      {",,,,x", true, {}, {}, {}, {}, true, false},
      {"baud=9600 xon=on", true, 9600, {}, {}, {}, true, false},
      {"baud=9600 xon=off octs=on", true, 9600, {}, {}, {}, false, true},
      {"rts=hs", true, {}, {}, {}, {}, false, true},
      {"octs=off rts=on dtr=hs odsr=on idsr=off to=on", true},  // read, nothing Linux can do
      {"DTR=OFF RTS=TG", true},
      {"9600,N,8,1,", false},
      {"9600,N,8,1,xp", false},
      {"9600,N,8,1,x,", false},
      {"9600,N,8,1,e", false},      // the other retry letters of MODE are not BuildCommDCB's
      {"9600,X,8,1", false},
      {"9600,N,4,1", false},        // the mode syntax has 5 to 8 data bits
      {"9600,N,9,1", false},
      {"9600,N,8,3", false},
      {"9600,N,8,1.0", false},
      {"0,N,8,1", false},
      {"09600,N,8,1", false},
      {"-9600,N,8,1", false},
      {"96 00,N,8,1", false},
      {"99999999,N,8,1", false},
      {"9600;N;8;1", false},
      {"baud=9600,parity=N", false},  // the two forms do not mix
      {"9600,N baud=9600", false},
      {"baud=9600 baud=4800", false},
      {"baud= parity=N", false},
      {"xon=maybe", false},
      {"rts=tg xon=on rts=on", false},
      {"dtr=tg", false},
      {"speed=9600", false},
      {"garbage", false},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.Mode);
    const auto m = ParseModeString(c.Mode);
    // ASSERT ends the case for a refused string, so field checks run only on accepted ones.
    ASSERT_EQ(m.has_value(), c.Accepted);
    if (!m) continue;
    EXPECT_EQ(m->BaudRate, c.Baud);
    EXPECT_EQ(m->Parity, c.Parity);
    EXPECT_EQ(m->DataBits, c.Data);
    EXPECT_EQ(m->StopBits, c.Stop);
    EXPECT_EQ(m->XonXoff, c.XonXoff);
    EXPECT_EQ(m->RtsCts, c.RtsCts);
  }
}

TEST(ParseModeString, SaysWhatItRefuses) {
  const std::pair<const char*, const char*> cases[] = {
      {"9600,X,8,1", "\"X\" is no parity (n, o, e, m or s)"},
      {"96 00,N,8,1", "\"96 00\" is no baud rate"},
      {"9600,N,9,1", "\"9\" is no data bit count (5 to 8)"},
      {"9600,N,8,3", "\"3\" is no stop bit count (1, 1.5 or 2)"},
      {"9600,N,8,1,q", "\"q\" is no flow control (x or p)"},
      {"9600,N,8,1,x,y", "more than five fields"},
      {"baud=9600 baud=4800", "baud is given twice"},
      {"xon=on xon=off", "xon is given twice"},
      {"rts=sometimes", "\"sometimes\" is no value of rts"},
      {"speed=9600", "\"speed\" is no mode option"},
      {"9600,N baud=9600", "\"9600,N\" has no \"=\" (the two forms do not mix)"},
  };
  // Each refusal names the field or option at fault, quoting the text that was refused.
  for (const auto& [mode, why] : cases) {
    std::string refusal;
    EXPECT_FALSE(ParseModeString(mode, &refusal)) << mode;
    EXPECT_EQ(refusal, why) << mode;
  }
}

class SetTest : public ::testing::Test {
 protected:
  // The factory records the path the port asks to open and hands back a device on the virtual
  // line; the error number is never set.
  SetTest() : pax([this](const std::string& path, int&) {
                  openedPath = path;
                  return line.OpenDevice();
                }) {
    // A known starting point that differs from every case below.
    EXPECT_TRUE(pax.Set("COM1:2400,O,5,2"));
  }
  void ExpectLine(const std::string& device, int baud, TParity parity, int data, TStopBits stop) {
    EXPECT_EQ(pax.DeviceName(), device);
    EXPECT_EQ(pax.BaudRate(), baud);
    EXPECT_EQ(pax.Parity(), parity);
    EXPECT_EQ(pax.Databits(), data);
    EXPECT_EQ(pax.Stopbits(), stop);
  }
  VirtualSerialLine line;
  std::string openedPath;
  TCommPax pax;
};

TEST_F(SetTest, AppliesThePortString) {
  EXPECT_TRUE(pax.Set("COM3:9600,E,7,1"));
  ExpectLine("COM3", 9600, paEven, 7, sb10);
}

// 12345 parses but is not on the port's rate list, so the rate stays at the fixture's 2400 while
// the other fields still apply. 150 is kept out the same way.
TEST_F(SetTest, RateOutsideTheListKeepsTheOldRate) {
  EXPECT_TRUE(pax.Set("COM3:12345,N,8,1"));
  ExpectLine("COM3", 2400, paNone, 8, sb10);
  EXPECT_TRUE(pax.Set("COM3:150,N,8,1"));  // a MODE rate, but not one of the link's
  EXPECT_EQ(pax.BaudRate(), 2400);
}

TEST_F(SetTest, EveryRateOfTheListIsApplied) {
  for (int rate : {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200,
                   128000, 256000}) {
    EXPECT_TRUE(pax.Set("COM2:" + std::to_string(rate) + ",N,8,1"));
    EXPECT_EQ(pax.BaudRate(), rate);
  }
}

TEST_F(SetTest, SpaceParityIsNotApplied) {
  EXPECT_TRUE(pax.Set("COM2:9600,S,8,1"));
  // Space parity is skipped, so parity stays Odd from the fixture. Mark parity and 1.5 stop bits
  // are applied.
  ExpectLine("COM2", 9600, paOdd, 8, sb10);
  EXPECT_TRUE(pax.Set("COM2:9600,M,8,1.5"));
  ExpectLine("COM2", 9600, paMark, 8, sb15);
}

TEST_F(SetTest, RejectedModeChangesTheDeviceButNotTheLine) {
  std::string why;
  EXPECT_FALSE(pax.Set("COM4:9600,Q,8,1", &why));
  // The device is taken even when the mode is refused, and the parser's reason comes back with the
  // prefix "line settings: ".
  EXPECT_EQ(why, "line settings: \"Q\" is no parity (n, o, e, m or s)");
  ExpectLine("COM4", 2400, paOdd, 5, sb20);
  EXPECT_FALSE(pax.Set("/dev/pts/3:baud=9600 rts=maybe"));
  ExpectLine("/dev/pts/3", 2400, paOdd, 5, sb20);
}

TEST_F(SetTest, StringsWithoutADeviceChangeNothingAndSayWhy) {
  // Without a ":" or without a device before it, Set changes nothing at all, not even the device,
  // and gives the reason.
  const std::pair<const char*, const char*> cases[] = {
      {"COM3", "no \":\" between the device and the line settings"},
      {"COM3 9600,E,7,1", "no \":\" between the device and the line settings"},
      {"/dev/ttyUSB0", "no \":\" between the device and the line settings"},
      {":9600,N,8,1", "no device before the \":\""},
  };
  for (const auto& [settings, reason] : cases) {
    std::string why;
    EXPECT_FALSE(pax.Set(settings, &why)) << settings;
    EXPECT_EQ(why, reason);
    ExpectLine("COM1", 2400, paOdd, 5, sb20);
  }
}

// A flag the string does not name is turned off. RtsCts reaches the line's settings when the port
// opens.
TEST_F(SetTest, FlowControlIsAppliedAndSwitchedOffByAStringWithoutIt) {
  ASSERT_TRUE(pax.Set("COM2:19200,N,8,1,x"));
  EXPECT_TRUE(pax.XonXoff());
  EXPECT_FALSE(pax.RtsCts());
  ASSERT_TRUE(pax.Set("COM2:baud=19200 octs=on"));
  EXPECT_FALSE(pax.XonXoff());
  EXPECT_TRUE(pax.RtsCts());
  pax.Open();
  EXPECT_TRUE(line.Settings.RtsCts);
  pax.Close();
  ASSERT_TRUE(pax.Set("COM2:19200,N,8,1"));
  EXPECT_FALSE(pax.XonXoff());
  EXPECT_FALSE(pax.RtsCts());
}

TEST_F(SetTest, BaudEqualsFormAndAbbreviations) {
  EXPECT_TRUE(pax.Set("COM2:baud=96 parity=e data=7 stop=2"));
  ExpectLine("COM2", 9600, paEven, 7, sb20);
  EXPECT_TRUE(pax.Set("COM2:19,n,8,1"));
  ExpectLine("COM2", 19200, paNone, 8, sb10);
}

TEST_F(SetTest, LongDevicePathsAreTakenWhole) {
  const std::string byId =
      "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0-" + std::string(300, 'x');
  // A device path of over 300 characters is kept whole and handed unchanged to the factory on
  // Open.
  EXPECT_TRUE(pax.Set(byId + ":19200,N,8,1"));
  ExpectLine(byId, 19200, paNone, 8, sb10);
  pax.Open();
  EXPECT_EQ(openedPath, byId);
}

TEST_F(SetTest, DeviceOfAnOpenPortCannotChangeButItsLineCan) {
  ASSERT_TRUE(pax.Set("COM2:19200,N,8,1"));
  pax.Open();
  // COM2 opens as /dev/ttyS1 and the line gets the baud rate set before Open.
  EXPECT_EQ(openedPath, "/dev/ttyS1");
  EXPECT_EQ(line.Settings.BaudRate, 19200);
  try {
    // A different device cannot be set while the port is open, and the device stays COM2. Setters
    // of the line still act at once on the open line.
    pax.Set("COM3:9600,N,8,1");
    FAIL() << "no error";
  } catch (const ECommError& e) {
    EXPECT_STREQ(e.what(), "Port already assigned (open) (Error: -1) ");
  }
  EXPECT_EQ(pax.DeviceName(), "COM2");
  pax.SetBaudRate(57600);
  pax.SetParity(paEven);
  EXPECT_EQ(line.Settings.BaudRate, 57600);
  EXPECT_EQ(line.Settings.Parity, TParity::Even);
}

}  // namespace

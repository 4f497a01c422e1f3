// TCommPax on a real pseudo-terminal: bytes on the wire, frames back, and
// line settings that really reach the tty.
// termios2 to read back rates that have no Bxxx constant (stty shows 0 then).
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "frame_test_util.h"
#include "link/commpax.h"
#include "platform/system/posix_serial.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each test gets a fresh pseudo-terminal whose master end the test holds, and a TCommPax that
// opens the slave end through PosixSerialDevice. The open callback keeps a raw pointer to the
// device, so tests can reach its descriptor while pax owns it.
class PtyTest : public ::testing::Test {
 protected:
  // grantpt and unlockpt must succeed before the slave named by ptsname can be opened.
  void SetUp() override {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    slavePath = ptsname(master);
    // The master is non-blocking so that ReadMaster's read cannot block once poll has reported
    // input.
    ASSERT_EQ(fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK), 0);
    pax.MaxPacketSize = 512;
    // Each packet is copied out as it arrives; as the expectations below show, the copy starts
    // with the packet's type byte.
    pax.OnRxPacket = [this](TCommPax&, int count, const uint8_t* data) {
      received.emplace_back(data, data + count);
    };
  }
  void TearDown() override {
    // pax is closed before the master; AHangUpIsALineError sets master to -1 after closing it
    // itself, and the check stops a second close.
    pax.Close();
    if (master >= 0) close(master);
  }

  // Reads from the master until want bytes came or the deadline passed.
  Bytes ReadMaster(size_t want) {
    Bytes out;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (out.size() < want && Clock::now() < deadline) {
      pollfd p{master, POLLIN, 0};
      // A 100 ms poll keeps the deadline check running; a timeout or poll error just goes round
      // the loop again.
      if (poll(&p, 1, 100) <= 0) continue;
      uint8_t buf[256];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) out.insert(out.end(), buf, buf + n);
    }
    return out;
  }

  // Plays the event loop: raises the device's input event while the slave
  // is readable, until want frames arrived or the deadline passed.
  void ReceiveFrames(size_t want) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (received.size() < want && Clock::now() < deadline) {
      // This needs an open pax, because device is set only by the open callback; OnInput is
      // checked because it may be unset.
      pollfd p{device->Fd(), POLLIN, 0};
      if (poll(&p, 1, 100) > 0 && device->OnInput) device->OnInput();
    }
  }

  // `stty -a` of the slave, or "" when stty cannot run. While the agent's
  // end is open it holds the line exclusively: stty reads it through a copy
  // of that descriptor.
  std::string Stty() {
    // dup clears close-on-exec, so the copy survives into the shell popen starts; with descriptor
    // 7 the command is "stty -a <&7 2>/dev/null".
    const int inherited = pax.Enabled() ? dup(device->Fd()) : -1;
    const std::string command = inherited >= 0 ? "stty -a <&" + std::to_string(inherited) + " 2>/dev/null"
                                               : "stty -a -F " + slavePath + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buf[512];
    while (pipe && fgets(buf, sizeof buf, pipe)) out += buf;
    // A failed popen or a non-zero exit from stty gives "", which tests treat as stty being
    // unavailable.
    const bool ran = pipe && pclose(pipe) == 0;
    if (inherited >= 0) close(inherited);
    return ran ? out : "";
  }

  // For example, "9600,E,7,1" becomes "<slave path>:9600,E,7,1". The ASSERT leaves only this
  // helper, so a failed Set still lets the calling test go on.
  void SetAndOpen(const std::string& mode) {
    ASSERT_TRUE(pax.Set(slavePath + ":" + mode));
    pax.Open();
  }

  int master = -1;
  std::string slavePath;
  PosixSerialDevice* device = nullptr;
  // device always points at the device from the most recent open attempt and is null when that
  // open failed; ownership goes to pax through the returned unique_ptr.
  TCommPax pax{[this](const std::string& path, int& error) -> std::unique_ptr<ISerialDevice> {
    auto opened = PosixSerialDevice::Open(path, error);
    device = opened.get();
    return opened;
  }};
  std::vector<Bytes> received;
};

// The sent packet is compared byte for byte with GoldenFrame, then two frames come back. The
// second carries a 512-byte payload, the MaxPacketSize set in SetUp.
TEST_F(PtyTest, FramesTravelBothWays) {
  SetAndOpen("19200,N,8,1");
  const Bytes payload{0x00, 0x19, 0x03, 0xEE, 0x0A, 0x0D};
  pax.WritePacket(0x2A, payload.data(), static_cast<int>(payload.size()));
  const Bytes golden = GoldenFrame(0x2A, payload);
  EXPECT_EQ(ReadMaster(golden.size()), golden);

  // Both frames go out in one write, so the receiver may get them in a single burst and must find
  // the boundary between them itself.
  const Bytes answer = Concat({GoldenFrame(0x2A, {0x00, 0x11, 0xEE}), GoldenFrame(0x2B, Bytes(512, 0x0A))});
  ASSERT_EQ(write(master, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  ReceiveFrames(2);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], (Bytes{0x2A, 0x00, 0x11, 0xEE}));
  Bytes second{0x2B};
  second.insert(second.end(), 512, 0x0A);
  EXPECT_EQ(received[1], second);
}

// A flag counts only as a whole word bounded by spaces or line breaks, so "parenb" does not match
// inside "-parenb", where it follows '-' rather than a space.
bool Has(const std::string& stty, const std::string& word) {
  return stty.find(" " + word + " ") != std::string::npos || stty.find(" " + word + "\n") != std::string::npos ||
         stty.find("\n" + word + " ") != std::string::npos;
}

// The first block checks the line as opened; the second shows that SetBaudRate and SetStopbits
// change an open line at once.
TEST_F(PtyTest, SpeedStopBitsAndRawModeReachTheTty) {
  SetAndOpen("9600,E,7,1");
  std::string stty = Stty();
  if (stty.empty()) GTEST_SKIP() << "stty is not available";
  EXPECT_NE(stty.find("speed 9600 baud"), std::string::npos) << stty;
  for (const char* flag : {"-cstopb", "clocal", "cread", "-crtscts", "-ixon", "-ixoff", "-icanon", "-echo",
                           "-isig", "-opost", "-icrnl"})
    EXPECT_TRUE(Has(stty, flag)) << flag << "\n" << stty;

  // Changed while open: applied at once.
  pax.SetBaudRate(57600);
  pax.SetStopbits(sb15);  // 1.5 stop bits become 2 on Linux
  stty = Stty();
  EXPECT_NE(stty.find("speed 57600 baud"), std::string::npos) << stty;
  EXPECT_TRUE(Has(stty, "cstopb")) << stty;
}

// The Linux pty driver forces CS8 without parity whatever is set; on such a
// kernel this is only checkable on a real port.
TEST_F(PtyTest, ParityAndDataBitsReachTheTty) {
  // The slave is set to cs7 parenb directly; if stty still does not report cs7, the kernel ignores
  // these settings and the test is skipped.
  const std::string before = Stty();
  if (before.empty()) GTEST_SKIP() << "stty is not available";
  if (std::system(("stty -F " + slavePath + " cs7 parenb 2>/dev/null").c_str()) != 0 || !Has(Stty(), "cs7"))
    GTEST_SKIP() << "this pseudo-terminal keeps no parity or data bits";
  SetAndOpen("9600,N,8,1");
  EXPECT_TRUE(Has(Stty(), "cs8"));
  EXPECT_TRUE(Has(Stty(), "-parenb"));
  pax.SetDatabits(7);
  pax.SetParity(paEven);
  const std::string stty = Stty();
  EXPECT_TRUE(Has(stty, "cs7")) << stty;
  EXPECT_TRUE(Has(stty, "parenb")) << stty;
  EXPECT_TRUE(Has(stty, "-parodd")) << stty;
  pax.SetParity(paMark);
  EXPECT_TRUE(Has(Stty(), "cmspar"));
}

// What Configure asks of the kernel for each setting, since a pty cannot show it.
TEST(LineControlFlags, MapsDataBitsParityAndStopBits) {
  // Flags is the set of c_cflag bits LineControlFlags is expected to produce for that data width,
  // parity and stop-bit setting.
  struct Case {
    int Data;
    TParity Parity;
    TStopBits Stop;
    unsigned Flags;
  } cases[] = {
      {8, paNone, sb10, CS8},
      {7, paEven, sb10, CS7 | PARENB},
      {7, paOdd, sb20, CS7 | PARENB | PARODD | CSTOPB},
      {6, paMark, sb15, CS6 | PARENB | PARODD | CMSPAR | CSTOPB},
      {5, paSpace, sb10, CS5 | PARENB | CMSPAR},
  };
  for (const Case& c : cases) {
    unsigned flags = 0;
    // The braces follow the order rate, data bits, parity, stop bits.
    ASSERT_TRUE(LineControlFlags({9600, c.Data, c.Parity, c.Stop}, flags));
    EXPECT_EQ(flags, c.Flags) << c.Data;
  }
  unsigned flags = 0;
  // Widths outside the table, 4 and 9 here, are refused with false.
  EXPECT_FALSE(LineControlFlags({9600, 4, paNone, sb10}, flags));
  EXPECT_FALSE(LineControlFlags({9600, 9, paNone, sb10}, flags));
}

// With BOTHER in the CBAUD field the kernel takes the rate from c_ospeed and c_ispeed. termios2
// reads them back exactly, which stty cannot do for these rates.
TEST_F(PtyTest, RatesWithoutABConstantAreSet) {
  for (int rate : {14400, 56000, 128000, 256000}) {
    // Each rate needs a fresh open; the first Close comes before any Open.
    pax.Close();
    SetAndOpen(std::to_string(rate) + ",N,8,1");
    termios2 t{};
    ASSERT_EQ(ioctl(device->Fd(), TCGETS2, &t), 0);
    EXPECT_EQ(t.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER)) << rate;
    EXPECT_EQ(t.c_ospeed, static_cast<speed_t>(rate));
    EXPECT_EQ(t.c_ispeed, static_cast<speed_t>(rate));
  }
}

// Databits still reads 8 afterwards: a refused change leaves the previous width in place.
TEST_F(PtyTest, FourDataBitsAreRefusedClearly) {
  SetAndOpen("9600,N,8,1");
  try {
    pax.SetDatabits(4);
    FAIL() << "no error";
  } catch (const ECommError& e) {
    EXPECT_STREQ(e.what(), "Error updating DataControlBlock (Error: 22) ");
  }
  EXPECT_EQ(pax.Databits(), 8);
}

// The ",x" suffix turns on IXON and IXOFF without CRTSCTS. SetFlowControl(false, true) reverses
// both, so its first argument governs the XON/XOFF bits and its second CRTSCTS.
TEST_F(PtyTest, FlowControlReachesTheTty) {
  SetAndOpen("9600,N,8,1,x");
  termios2 t{};
  ASSERT_EQ(ioctl(device->Fd(), TCGETS2, &t), 0);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
  pax.SetFlowControl(false, true);
  ASSERT_EQ(ioctl(device->Fd(), TCGETS2, &t), 0);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
  EXPECT_EQ(t.c_cflag & CRTSCTS, static_cast<tcflag_t>(CRTSCTS));
}

TEST_F(PtyTest, TheLineIsHeldExclusively) {
  SetAndOpen("9600,N,8,1");
  int error = 0;
  // A second open of the same slave fails with EBUSY while pax holds it.
  EXPECT_EQ(PosixSerialDevice::Open(slavePath, error), nullptr);
  EXPECT_EQ(error, EBUSY);
  // TIOCEXCL does not stop root, the lock does; a plain open by anyone else
  // is refused by TIOCEXCL.
  const int plain = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  // Because root gets past TIOCEXCL, the refusal of a plain open is checked only for other users.
  if (geteuid() != 0) {
    EXPECT_LT(plain, 0);
  }
  if (plain >= 0) close(plain);
  pax.Close();
  auto again = PosixSerialDevice::Open(slavePath, error);
  // After Close, the same path opens again.
  EXPECT_NE(again, nullptr) << "closing gives the line free";
}

TEST_F(PtyTest, AHangUpIsALineError) {
  SetAndOpen("9600,N,8,1");
  EXPECT_EQ(device->LineError(), 0);
  // Closing the master hangs up the slave; afterwards LineError reports EIO, and Write returns -2
  // with SystemError EIO.
  close(master);
  master = -1;
  EXPECT_EQ(device->LineError(), EIO);
  uint8_t b = 0;
  EXPECT_EQ(device->Write(&b, 1, 100), -2);
  EXPECT_EQ(device->SystemError(), EIO);
}

TEST_F(PtyTest, AVanishedOrRepointedDeviceLinkIsALineError) {
  // The pid in the name keeps parallel runs apart; unlink clears any leftover link.
  const std::string link = ::testing::TempDir() + "vesta-pty-link-" + std::to_string(getpid());
  unlink(link.c_str());
  ASSERT_EQ(symlink(slavePath.c_str(), link.c_str()), 0);
  ASSERT_TRUE(pax.Set(link + ":9600,N,8,1"));
  pax.Open();
  EXPECT_EQ(device->LineError(), 0);
  unlink(link.c_str());
  EXPECT_EQ(device->LineError(), ENODEV);
  ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
  // A link that exists again but names a different device still counts as ENODEV.
  EXPECT_EQ(device->LineError(), ENODEV) << "the link names another device now";
  unlink(link.c_str());
}

TEST_F(PtyTest, DevicesThatCannotBeOpened) {
  const std::pair<const char*, const char*> cases[] = {
      {"/dev/vesta-no-such-tty:9600,N,8,1", "Error accessing specified device (Error: 2) "},
      {"/dev/null:9600,N,8,1", "Error accessing specified device (Error: 25) "},
      {"COMx:9600,N,8,1", "Error accessing specified device (Error: -1) "},
  };
  for (const auto& [settings, text] : cases) {
    // The result of Set is ignored; whether it accepts "COMx" or not, Open must throw the listed
    // text and leave pax disabled.
    pax.Set(settings);
    try {
      pax.Open();
      ADD_FAILURE() << settings << " opened";
    } catch (const ECommError& e) {
      EXPECT_STREQ(e.what(), text);
    }
    EXPECT_FALSE(pax.Enabled());
  }
}

}  // namespace

#pragma once
// A serial device over the Linux tty layer. Works on real ports
// (/dev/ttyS*, /dev/ttyUSB*) and on pseudo-terminals alike: opened without
// becoming the controlling terminal, modem lines ignored (CLOCAL), raw mode,
// non-blocking, flow control only when asked for (XON/XOFF, RTS/CTS).
// The line is held exclusively: TIOCEXCL keeps other programs from opening
// it, an advisory lock (flock) keeps out those TIOCEXCL does not stop (root).
//
// Line settings on Linux:
// - any positive baud rate; rates without a Bxxx constant (14400, 56000,
//   128000, 256000, ...) are set as BOTHER through termios2;
// - 5 to 8 data bits; other counts (4 included) are refused with EINVAL;
// - parity none/odd/even/mark/space (mark and space via CMSPAR);
// - 1 or 2 stop bits; 1.5 stop bits become 2 (CSTOPB), the nearest Linux
//   offers (a UART sends 1.5 for 5-bit words with it).
#include <memory>
#include <string>

#include "platform/system/serial_device.h"

// The termios c_cflag bits for data bits, parity and stop bits (CSIZE,
// PARENB, PARODD, CMSPAR, CSTOPB); false when Linux cannot set the data bits.
bool LineControlFlags(const LineSettings& settings, unsigned& cflag);

class PosixSerialDevice final : public ISerialDevice {
 public:
  // Opens and puts the line into raw mode; nullptr with error (errno) set
  // when the path cannot be opened or is no terminal, EBUSY when another
  // program holds the line.
  static std::unique_ptr<PosixSerialDevice> Open(const std::string& path, int& error);
  ~PosixSerialDevice() override;
  PosixSerialDevice(const PosixSerialDevice&) = delete;
  PosixSerialDevice& operator=(const PosixSerialDevice&) = delete;

  // The descriptor to watch for input; OnInput is raised by whoever watches it.
  int Fd() const { return fd_; }

  bool Configure(const LineSettings& settings) override;
  int Write(const uint8_t* data, int count, int timeoutMs) override;
  int Read(uint8_t* data, int count) override;
  int BytesWaiting() override;
  void PurgeTransmit() override;
  int SystemError() const override { return error_; }
  // EIO once the line has hung up; ENODEV when its path is gone or now
  // names another device (a re-pointed /dev/serial/by-id link).
  int LineError() override;

 private:
  PosixSerialDevice(int fd, std::string path, unsigned long device)
      : fd_(fd), path_(std::move(path)), device_(device) {}
  bool Fail(int error);

  int fd_ = -1;
  int error_ = -1;
  std::string path_;
  unsigned long device_ = 0;  // st_rdev of the open line
};

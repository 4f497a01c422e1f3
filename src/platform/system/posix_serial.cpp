/*
 * Wraps a Linux tty descriptor as an ISerialDevice. Open checks that the path is a terminal, takes
 * an advisory lock and the exclusive mark, and switches the line to raw mode before it hands out
 * the object. Configure rebuilds the termios2 settings from LineSettings through SetSpeed and
 * LineControlFlags. Write, Read, BytesWaiting and PurgeTransmit work on the non-blocking
 * descriptor and record failures in error_, which SystemError reports. LineError compares the node
 * behind the path with the st_rdev taken at open.
 */
#include "platform/system/posix_serial.h"

// termios2 (asm/termbits.h) instead of <termios.h>: only termios2 sets baud
// rates that have no Bxxx constant, and the two headers cannot be mixed.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

struct BaudConstant {
  int Rate;
  tcflag_t Constant;
};

// These rates have a Bxxx constant; SetSpeed sets any other positive rate through BOTHER.
constexpr BaudConstant kBaudConstants[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

// The cflag speed bits for a rate: its Bxxx constant, else BOTHER with the
// rate in c_ispeed/c_ospeed.
void SetSpeed(termios2& t, int rate) {
  // Clears both the output speed bits and the input speed bits above IBSHIFT, so no rate from an
  // earlier configuration remains. Example: 115200 finds B115200, while 14400 misses the table and
  // ends at BOTHER with c_ospeed 14400.
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  for (const auto& b : kBaudConstants) {
    if (b.Rate == rate) {
      t.c_cflag |= b.Constant;
      t.c_ispeed = t.c_ospeed = static_cast<speed_t>(rate);
      return;
    }
  }
  t.c_cflag |= BOTHER;
  t.c_ispeed = t.c_ospeed = static_cast<speed_t>(rate);
}

// Maps a data-bit count to its CSIZE value; any count outside 5 to 8 gives false and leaves flag
// untouched.
bool DataBitsFlag(int bits, tcflag_t& flag) {
  switch (bits) {
    case 5: flag = CS5; return true;
    case 6: flag = CS6; return true;
    case 7: flag = CS7; return true;
    case 8: flag = CS8; return true;
    default: return false;
  }
}

tcflag_t ParityFlags(TParity parity) {
  switch (parity) {
    case TParity::None: return 0;
    case TParity::Odd: return PARENB | PARODD;
    case TParity::Even: return PARENB;
    // Mark and space both need CMSPAR; with it, PARODD chooses mark and its absence chooses space.
    case TParity::Mark: return PARENB | PARODD | CMSPAR;
    case TParity::Space: return PARENB | CMSPAR;
  }
  // Reached only for a value outside the enumerators, which then gets no parity.
  return 0;
}

// The flags cfmakeraw() sets, plus a receiver that ignores modem lines and
// has no flow control. VMIN = VTIME = 0: reads never wait.
void MakeRaw(termios2& t) {
  // IXON, IXOFF and IXANY are cleared here, so software flow control stays off unless Configure
  // turns it back on.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF | IXANY);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // CRTSCTS is cleared likewise, so hardware handshake is on only when Configure asks for it.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
}

}  // namespace

bool LineControlFlags(const LineSettings& settings, unsigned& cflag) {
  tcflag_t size = 0;
  if (!DataBitsFlag(settings.DataBits, size)) return false;
  // Example: 7 data bits, even parity and two stop bits give CS7 | PARENB | CSTOPB. OnePointFive
  // also gets CSTOPB, because only One leaves it clear.
  cflag = size | ParityFlags(settings.Parity) | (settings.StopBits == TStopBits::One ? 0 : CSTOPB);
  return true;
}

std::unique_ptr<PosixSerialDevice> PosixSerialDevice::Open(const std::string& path, int& error) {
  // O_NONBLOCK makes later reads and writes return at once instead of waiting. O_NOCTTY keeps the
  // line from becoming the controlling terminal.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  // Every failure after open goes through fail, which stores the code and closes the descriptor.
  // Closing also drops any flock taken so far.
  auto fail = [&](int code) {
    error = code;
    ::close(fd);
    return nullptr;
  };
  termios2 t{};
  // TCGETS2 serves as the terminal check and also supplies the current settings that MakeRaw
  // edits.
  if (::ioctl(fd, TCGETS2, &t) != 0) return fail(errno);  // ENOTTY: not a terminal
  // Another agent (or any program that locks the line) has it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno == EWOULDBLOCK ? EBUSY : errno);
  if (::ioctl(fd, TIOCEXCL) != 0) return fail(errno);
  struct stat st {};
  // st_rdev is the device number that LineError later compares with whatever the path names then.
  if (::fstat(fd, &st) != 0) return fail(errno);
  MakeRaw(t);
  // When raw mode cannot be set, the exclusive mark is cleared before closing, because it belongs
  // to the tty and would stay on it.
  if (::ioctl(fd, TCSETS2, &t) != 0) {
    ::ioctl(fd, TIOCNXCL);
    return fail(errno);
  }
  error = 0;
  return std::unique_ptr<PosixSerialDevice>(new PosixSerialDevice(fd, path, st.st_rdev));
}

PosixSerialDevice::~PosixSerialDevice() {
  if (fd_ < 0) return;
  // The exclusive mark belongs to the tty, which outlives this descriptor
  // while another one holds it open.
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
}

int PosixSerialDevice::LineError() {
  // With a zero timeout, poll only reports the present state. A hang-up or error event gives EIO
  // even when input is pending.
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return EIO;
  struct stat st {};
  // A path that no longer exists gives ENODEV. Any other stat failure is not taken as a line fault
  // and gives 0.
  if (::stat(path_.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? ENODEV : 0;
  // The same node number as at open means the line is usable; a different one means the path now
  // names another device.
  return st.st_rdev == device_ ? 0 : ENODEV;
}

// Lets Configure store an errno and return false in one statement.
bool PosixSerialDevice::Fail(int error) {
  error_ = error;
  return false;
}

bool PosixSerialDevice::Configure(const LineSettings& settings) {
  unsigned control = 0;
  // Data bits outside 5 to 8, or a rate of zero or below, are refused before the line is touched.
  if (!LineControlFlags(settings, control) || settings.BaudRate <= 0) return Fail(EINVAL);
  termios2 t{};
  // Starts from the current settings, so fields this code never sets keep their values.
  if (::ioctl(fd_, TCGETS2, &t) != 0) return Fail(errno);
  // MakeRaw first clears both kinds of flow control, so each call enables only what settings asks
  // for.
  MakeRaw(t);
  SetSpeed(t, settings.BaudRate);
  // MakeRaw clears only CSIZE and PARENB. PARODD, CMSPAR and CSTOPB left by an earlier
  // configuration are cleared here before control is merged in.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  t.c_cflag |= control;
  if (settings.XonXoff) t.c_iflag |= IXON | IXOFF;
  if (settings.RtsCts) t.c_cflag |= CRTSCTS;
  if (::ioctl(fd_, TCSETS2, &t) != 0) return Fail(errno);
  return true;
}

int PosixSerialDevice::Write(const uint8_t* data, int count, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // A zero or negative timeout gives a deadline of now, so the first EAGAIN returns -1.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  int written = 0;
  // Example: count 10, write takes 4 and then reports EAGAIN. poll waits up to the time left for
  // POLLOUT, and the loop retries with the remaining 6.
  while (written < count) {
    const ssize_t n = ::write(fd_, data + written, static_cast<size_t>(count - written));
    if (n > 0) {
      written += static_cast<int>(n);
      continue;
    }
    // EINTR retries at once; EAGAIN and a zero-byte write fall through to the wait.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      error_ = errno;
      return -2;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return -1;
    pollfd p{fd_, POLLOUT, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    // EINTR from poll loops back to write, and the next pass recomputes the time left.
    if (ready < 0 && errno != EINTR) {
      error_ = errno;
      return -2;
    }
    // A poll timeout (ready 0) also loops back, and the next pass then finds the deadline gone.
    if (ready > 0 && (p.revents & (POLLERR | POLLNVAL))) {
      error_ = EIO;
      return -2;
    }
  }
  return written;
}

int PosixSerialDevice::Read(uint8_t* data, int count) {
  // A zero or negative count returns 0 without a system call.
  if (count <= 0) return 0;
  for (;;) {
    const ssize_t n = ::read(fd_, data, static_cast<size_t>(count));
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    // With VMIN and VTIME at 0 and O_NONBLOCK set, an empty queue gives either 0 or EAGAIN. Both
    // come back as 0, meaning nothing waits.
    if (errno == EAGAIN) return 0;
    error_ = errno;
    return -2;
  }
}

int PosixSerialDevice::BytesWaiting() {
  int n = 0;
  // On failure the errno is stored but 0 is returned, so callers see an empty queue; SystemError
  // tells the two cases apart.
  if (::ioctl(fd_, FIONREAD, &n) != 0) {
    error_ = errno;
    return 0;
  }
  return n;
}

void PosixSerialDevice::PurgeTransmit() {
  // Only the output queue is flushed; received input stays.
  if (::ioctl(fd_, TCFLSH, TCOFLUSH) != 0) error_ = errno;
}

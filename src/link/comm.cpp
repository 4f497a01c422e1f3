/*
 * Wraps one ISerialDevice obtained through the opener. The line settings live in settings_ and are
 * pushed to the device at Open and on every change while open. The device's input event enters
 * HandleInput, which passes the byte count to OnRxChar or routes failures to OnError. A Close made
 * during that event is deferred until the event unwinds.
 */
#include "link/comm.h"

#include "platform/system/serial_path.h"

ECommError::ECommError(const std::string& text, int errorCode)
    : std::runtime_error(text + " (Error: " + std::to_string(errorCode) + ") "),
      text_(text),
      errorCode_(errorCode) {}

TComm::TComm(SerialOpener opener) : opener_(std::move(opener)) {}

TComm::~TComm() = default;

void TComm::SetDeviceName(const std::string& name) {
  // The device name cannot change under an open port.
  if (Enabled()) throw ECommError(comm_error::kPortOpen, -1);
  deviceName_ = name;
}

std::string TComm::DevicePath() const { return SerialDevicePath(deviceName_); }

void TComm::SetBaudRate(int baud) {
  // Validation comes before ApplySettings, so a bad value leaves settings_ untouched.
  if (baud <= 0) throw std::invalid_argument("Baud rate must be positive: " + std::to_string(baud));
  LineSettings wanted = settings_;
  wanted.BaudRate = baud;
  ApplySettings(wanted);
}

void TComm::SetDatabits(int bits) {
  if (bits < 4 || bits > 8) throw std::invalid_argument("Data bits must be 4 to 8: " + std::to_string(bits));
  LineSettings wanted = settings_;
  wanted.DataBits = bits;
  ApplySettings(wanted);
}

void TComm::SetStopbits(TStopBits stopBits) {
  LineSettings wanted = settings_;
  wanted.StopBits = stopBits;
  ApplySettings(wanted);
}

void TComm::SetParity(TParity parity) {
  LineSettings wanted = settings_;
  wanted.Parity = parity;
  ApplySettings(wanted);
}

void TComm::SetFlowControl(bool xonXoff, bool rtsCts) {
  LineSettings wanted = settings_;
  wanted.XonXoff = xonXoff;
  wanted.RtsCts = rtsCts;
  ApplySettings(wanted);
}

// Keeps the old settings when the open device refuses the new ones, so the
// properties always describe the line.
void TComm::ApplySettings(const LineSettings& wanted) {
  // While closed, the settings are only stored; Open applies them.
  if (device_ && !device_->Configure(wanted))
    throw ECommError(comm_error::kControlBlock, device_->SystemError());
  settings_ = wanted;
}

void TComm::Open() {
  if (Enabled()) throw ECommError(comm_error::kPortOpen, -1);
  const std::string path = DevicePath();
  if (path.empty()) throw ECommError(comm_error::kAccessDevice, -1);
  int error = -1;
  // Without an opener the port cannot open, and the error stays -1.
  std::unique_ptr<ISerialDevice> device = opener_ ? opener_(path, error) : nullptr;
  if (!device) throw ECommError(comm_error::kAccessDevice, error);
  // On refusal the new device goes out of scope here, so the port stays closed.
  if (!device->Configure(settings_)) throw ECommError(comm_error::kControlBlock, device->SystemError());
  device->OnInput = [this] { HandleInput(); };
  device_ = std::move(device);
}

void TComm::Close() {
  if (!device_) return;
  // The device whose event is running is parked rather than destroyed, but Enabled turns false at
  // once.
  if (inputDepth_ > 0) closedInEvent_ = std::move(device_);
  else device_.reset();
}

ISerialDevice& TComm::RequireOpen() {
  if (!device_) throw ECommError(comm_error::kNotOpen, -1);
  return *device_;
}

int TComm::Write(const uint8_t* data, int count) {
  ISerialDevice& device = RequireOpen();
  // The open check comes first, so a zero-length call on a closed port still raises kNotOpen.
  if (count <= 0) return 0;
  const int n = device.Write(data, count, WriteTimeout);
  // -1 means the write timed out and is returned; any other negative result is a device error.
  if (n == -1) return -1;
  if (n < 0) throw ECommError(comm_error::kWrite, device.SystemError());
  return n;
}

int TComm::Read(uint8_t* data, int count) {
  ISerialDevice& device = RequireOpen();
  if (count <= 0) return 0;
  const int n = device.Read(data, count);
  if (n < 0) throw ECommError(comm_error::kRead, device.SystemError());
  return n;
}

void TComm::PurgeTransmit() { RequireOpen().PurgeTransmit(); }

int TComm::InQueCount() { return RequireOpen().BytesWaiting(); }

void TComm::CheckLine() {
  if (!device_) return;
  // A nonzero LineError means the line has failed.
  if (const int error = device_->LineError()) throw ECommError(comm_error::kAccessDevice, error);
}

void TComm::HandleInput() {
  // The depth counter handles nested input events; a parked device is freed only when the
  // outermost one ends, even if it ends by throwing.
  struct DepthGuard {
    TComm& comm;
    explicit DepthGuard(TComm& c) : comm(c) { ++comm.inputDepth_; }
    ~DepthGuard() {
      if (--comm.inputDepth_ == 0) comm.closedInEvent_.reset();
    }
  } guard(*this);
  if (!device_) return;
  try {
    // Readable with nothing to read: the line may have hung up.
    const int waiting = device_->BytesWaiting();
    if (waiting > 0) {
      if (OnRxChar) OnRxChar(*this, waiting);
    } else {
      CheckLine();
    }
  } catch (const ECommError& e) {
    // Without a handler the error leaves through the device's event.
    if (!OnError) throw;
    OnError(*this, e);
  }
}

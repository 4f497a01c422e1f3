/*
 * The device is the agent's end of a VirtualSerialLine. While it lives it is the line's device_
 * and Open is true, and every read, write and error query works directly on the line's fields.
 * Bytes the test delivers wait in toAgent_ for Read. Bytes the agent writes go to transmitted_ and
 * to the list of write calls. Input events reach OnInput through the line's Post function, or
 * directly when the line has none.
 */
#include "platform/virtual/virtual_serial.h"

#include <cerrno>

class VirtualSerialDevice final : public ISerialDevice {
 public:
  explicit VirtualSerialDevice(VirtualSerialLine& line) : line_(line) {
    line_.device_ = this;
    line_.Open = true;
  }
  ~VirtualSerialDevice() override {
    line_.device_ = nullptr;
    line_.Open = false;
  }

  bool Configure(const LineSettings& settings) override {
    line_.Settings = settings;
    return true;
  }
  int Write(const uint8_t* data, int count, int) override {
    // While FailWrites or HangUpError is set, a write takes nothing and returns -2; otherwise the
    // whole count is accepted at once.
    if (line_.FailWrites || line_.HangUpError) return -2;
    std::vector<uint8_t> bytes(data, data + count);
    line_.transmitted_.insert(line_.transmitted_.end(), bytes.begin(), bytes.end());
    // A line without a Clock stamps the call 0.0.
    line_.writeCalls_.push_back({line_.Clock ? line_.Clock() : 0.0, std::move(bytes)});
    if (line_.OnWrite) line_.OnWrite(line_.writeCalls_.back());
    return count;
  }
  int Read(uint8_t* data, int count) override {
    if (line_.HangUpError) return -2;
    int n = 0;
    while (n < count && !line_.toAgent_.empty()) {
      data[n++] = line_.toAgent_.front();
      line_.toAgent_.pop_front();
    }
    return n;
  }
  int BytesWaiting() override { return static_cast<int>(line_.toAgent_.size()); }
  void PurgeTransmit() override {
    // Nothing waits in memory: bytes leave at once. Counted for the tests.
    ++line_.PurgeCount;
  }
  int SystemError() const override {
    if (line_.FailWrites) return EIO;
    return line_.HangUpError ? line_.HangUpError : -1;
  }
  int LineError() override {
    if (line_.HangUpError) return line_.HangUpError;
    return line_.Present ? 0 : ENODEV;
  }

 private:
  VirtualSerialLine& line_;
};

std::unique_ptr<ISerialDevice> VirtualSerialLine::OpenDevice() {
  return std::make_unique<VirtualSerialDevice>(*this);
}

void VirtualSerialLine::DeliverToAgent(const std::vector<uint8_t>& bytes) {
  toAgent_.insert(toAgent_.end(), bytes.begin(), bytes.end());
  auto raise = [this] {
    // The check is made when the posted function runs, not when it is posted: if the device was
    // closed or the input already read in between, nothing is raised.
    if (device_ && device_->OnInput && !toAgent_.empty()) device_->OnInput();
  };
  if (Post) Post(raise);
  else raise();
}

void VirtualSerialLine::HangUp(int error) {
  HangUpError = error;
  auto raise = [this] {
    // Unlike delivery, this is raised even with nothing queued, so the agent reads and gets the -2
    // error.
    if (device_ && device_->OnInput) device_->OnInput();
  };
  if (Post) Post(raise);
  else raise();
}

std::vector<uint8_t> VirtualSerialLine::TakeTransmitted() {
  std::vector<uint8_t> out;
  // Swapping leaves the queue empty, so the next call returns only bytes written after this one;
  // writeCalls_ is kept.
  out.swap(transmitted_);
  return out;
}

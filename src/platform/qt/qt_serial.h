/*
 * Wraps a POSIX serial device so the Qt event loop watches its descriptor for input, while every
 * settings, read, write, purge and error call passes straight through to the wrapped device.
 */
#pragma once
// A POSIX serial device whose input is watched by the Qt event loop.
#include <QSocketNotifier>
#include <memory>

#include "platform/system/posix_serial.h"

class QtSerialDevice final : public ISerialDevice {
 public:
  explicit QtSerialDevice(std::unique_ptr<PosixSerialDevice> device);
  ~QtSerialDevice() override;

  bool Configure(const LineSettings& s) override { return device_->Configure(s); }
  int Write(const uint8_t* d, int n, int t) override { return device_->Write(d, n, t); }
  int Read(uint8_t* d, int n) override { return device_->Read(d, n); }
  int BytesWaiting() override { return device_->BytesWaiting(); }
  void PurgeTransmit() override { device_->PurgeTransmit(); }
  int SystemError() const override { return device_->SystemError(); }
  int LineError() override { return device_->LineError(); }

 private:
  std::unique_ptr<PosixSerialDevice> device_;
  // Built from the descriptor of device_, so it must stay declared after device_, since members
  // are initialized in declaration order.
  std::unique_ptr<QSocketNotifier> notifier_;
};

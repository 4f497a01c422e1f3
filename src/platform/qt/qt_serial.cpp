#include "platform/qt/qt_serial.h"

#include <QTimer>

namespace {
constexpr int kIdleRetryMs = 200;
}

QtSerialDevice::QtSerialDevice(std::unique_ptr<PosixSerialDevice> device)
    : device_(std::move(device)),
      notifier_(std::make_unique<QSocketNotifier>(device_->Fd(), QSocketNotifier::Read)) {
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    // Input, or a line that hung up: the owner reads or reports it (and may
    // destroy this device meanwhile).
    if (device_->BytesWaiting() > 0 || device_->LineError() != 0) {
      if (OnInput) OnInput();
      return;
    }
    // Readable with nothing to read and nothing wrong: look again a little
    // later instead of spinning.
    notifier_->setEnabled(false);
    QTimer::singleShot(kIdleRetryMs, notifier_.get(), [this] { notifier_->setEnabled(true); });
  });
}

QtSerialDevice::~QtSerialDevice() { notifier_->setEnabled(false); }

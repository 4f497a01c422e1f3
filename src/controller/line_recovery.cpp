// A serial line that fails is declared failed at once, as repeated
// time-outs would declare it, closed, and opened again on a back-off.
#include "controller/main_form.h"
#include "platform/core/application.h"
#include "platform/system/serial_failure.h"

std::string TMainForm::SerialFailureReason(const ECommError& error) const {
  const std::string path = CommPax1->DevicePath();
  if (path.empty()) return "\"" + CommPax1->DeviceName() + "\" names no serial device";
  const std::string reason = DescribeSerialFailure(path, error.ErrorCode());
  return error.Text() == comm_error::kAccessDevice ? reason : error.Text() + ": " + reason;
}

void TMainForm::LineFailed(const ECommError& error) {
  if (!CommPax1->Enabled()) return;
  const std::string reason = SerialFailureReason(error);
  CommPax1->Close();
  // One "!Err" line per outage says why; it reports the link failed (and
  // sends the trap) unless that was reported already.
  if (!FLinkFailed) {
    Metrics.NoteLinkChange(Application->Now(), true);
    LogEvent("!Err", Text(txLinkFailed) + " (" + reason + ")");
    SendTrap(trapFailure);
    TellDeskLink(false);
  } else {
    LogEvent("!Err", reason);
  }
  FLinkFailed = true;
  FLinkState = lsLinkDown;
  FTickCount = 0;
  ScheduleReopen();
}

void TMainForm::ScheduleReopen() {
  TimerReopen.SetInterval(FReopenBackoff.NextMs());
  TimerReopen.SetEnabled(true);
}

void TMainForm::TimerReopenTimer() {
  TimerReopen.SetEnabled(false);
  if (CommPax1->Enabled()) return;
  try {
    CommPax1->Open();
  } catch (const ECommError&) {
    // Why it is missing was said when it failed: try again later, quietly.
    ScheduleReopen();
    return;
  }
  LogEvent("-OK-", Text(txSerialOpened) + FPortSettings);
  // The cycle starts over as after a port change: whatever was on the line
  // is lost, and the exchange may have restarted meanwhile.
  RestartCycle();
}

void TMainForm::RestartCycle() {
  FLinkState = lsIdle;
  FTickCount = 0;
  QueueInitialRequests();
  FErrorCount = 0;
  FSilentWaits = 0;
}

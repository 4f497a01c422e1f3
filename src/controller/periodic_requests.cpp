// The slower timers that queue requests, and the billing download.
#include "codec/billing_file.h"
#include "controller/main_form.h"
#include "platform/core/application.h"

#include <cmath>
#include <cstring>

namespace {
// Milliseconds since a time stamp of the monotonic clock.
int64_t MsSince(int64_t thenMs) { return Application->MonotonicMs() - thenMs; }
}  // namespace

void TMainForm::QueueFromTimer(char letter, TextNumber noteText) {
  if (Com_LocOut && TimerTick.Enabled()) LogEvent("<LOC", Text(noteText));
  QueueRequest(letter);
}

void TMainForm::TimerANTimer() {
  QueueFromTimer('A', txPortStateRequest);
  if (FDeskActive) QueueRequest('F');
}
void TMainForm::TimerSWTimer() { QueueFromTimer('X', txShortStatus); }
void TMainForm::TimerSMSTimer() { QueueFromTimer('S', txStatusRequest); }
void TMainForm::TimerMSGTimer() { QueueFromTimer('M', txMailboxCountsRequest); }
void TMainForm::TimerURTimer() { QueueFromTimer('U', txBillingRequest); }

void TMainForm::TimerShortsTimer() {
  if (FData) FData->FBlockIndex = 0;
  QueueRequest('p');
  TimerShorts.SetEnabled(false);
}

void TMainForm::CheckAnTimeOut() {
  if (MsSince(FAnAskedAtMs) > ANTimeOut * 1000LL) TimerAN.SetEnabled(false);
}

void TMainForm::CheckSwTimeOut() {
  if (MsSince(FSwAskedAtMs) > SWTimeOut * 1000LL) TimerSW.SetEnabled(false);
}

void TMainForm::HandleBillingReply(const uint8_t* payload, int n) {
  std::string text = n > 1 ? std::string(reinterpret_cast<const char*>(payload + 1),
                                         static_cast<size_t>(n - 1))
                           : std::string();
  if (text.empty()) {
    if (Com_PureIn) LogEvent("<COM", Text(txBillingEmpty));
    TimerUR.SetInterval(URIntervalBezDat);
    FData->BillingResumePending = false;
    return;
  }
  TimerUR.SetInterval(URInterval);
  // The first record after start is the one the exchange handed out last:
  // the run before may have written it already.
  const std::string file = BillingFilePath(UctFile, DataFolder());
  if (FData->BillingResumePending && text == LastBillingLine(file)) {
    FData->BillingResumePending = false;
    return;
  }
  // A record whose write failed comes again: the library has it already.
  if (FDeskActive && !FData->BillingWriteFailed) FDesk->DESK_PutAccLine(text.c_str());
  int error = 0;
  bool written = AppendBillingRecord(file, text, SystemBillingFileCalls(), &error);
  // The next 'U' asks again (command 5) until the record is in the file.
  FData->BillingWriteFailed = !written;
  if (!written) {
    ++Metrics.BillingWriteFailures;
    if (FBillingFileFailure.Fail())
      LogEvent("!Err", "Billing file " + file + " cannot be written (" + std::strerror(error) +
                           "); the record is asked for again until it can");
    return;
  }
  if (FBillingFileFailure.Succeed()) LogEvent("-OK-", "Billing file " + file + " written again");
  FData->BillingResumePending = false;
  if (Com_In) LogEvent("<COM", text);
  FBillingList.Add(text);
  Metrics.NoteBillingRecord(Application->Now(), text);
}

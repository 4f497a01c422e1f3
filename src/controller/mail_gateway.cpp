// The main form's side of the mail gateway: its start, the mailbox counts
// sent to the exchange, the messages the exchange holds for sending, the
// traps and the two settings dialogs.
#include "controller/main_form.h"
#include "dialogs/dir_dialog.h"
#include "mail/mail_settings_dialog.h"
#include "mail/trap_settings_dialog.h"
#include "platform/application.h"
#include "service/event_log.h"

TMailHooks TMainForm::MailHooks() {
  return {[this](const std::string& tag, const std::string& text) { LogEvent(tag, text); },
          [this](SectionTextNumber number) { return FNls->ReadText(number); }, [this] { return Extent; }};
}

void TMainForm::StartMailGateway(const TIniFile& ini) {
  FMail = MakeMailGateway ? MakeMailGateway(MailHooks())
                          : std::make_unique<TMail602>(ExtractFileDir(Application->ExeName), MailHooks());
  FMail->LoadMailSettings(ini);
  if (options_.ServiceInstanceActive) return;
  if (FMail->InitMailGateway()) {
    LogEvent("-OK-", Text(txMailStarted));
    return;
  }
  const std::string why = FMail->LoadError();
  LogEvent("!Err", Text(txMailFailed) + (why.empty() ? "" : " (" + why + ")"));
  if (options_.RunAsService) ReportToEventLog(Text(txMailFailed), TEventType::Error);
}

void TMainForm::DispatchMailboxCounts() {
  ShowStatus("<LOC", Text(txMailboxCountsRequest));
  if (!FMail || !FData || !FMail->ReadMailboxChanges(*FData)) {
    if (Extent) LogEvent("<602", Text(txMailboxCountsUnchanged));
    return;
  }
  uint8_t payload[kCodecBufferSize];
  const int length = FData->MailboxCountsData(payload);
  if (Extent) {
    std::string rendered;
    FData->RenderPacket(TPacketDirection::Request, rendered, payload, length, 0, true);
    LogEvent("<602", rendered);
  } else {
    LogEvent("<602", Text(txMailboxCountsChanged));
  }
  StorePendingRequest('M', payload, length, 0);
  TransmitPacket(">COM", Text(txMailboxCountsChanged), payload, length);
  FLinkState = lsWaitReply;
}

void TMainForm::HandleMailboxCountsReply(const uint8_t* payload, int n) {
  const int status = n > 0 ? payload[0] : 0;
  if (status != 0)
    LogEvent("<COM", Text(txMailboxCountsError) + std::to_string(status));
  else if (Com_PureIn)
    LogEvent("<COM", Text(txMailboxCountsAccepted));
}

void TMainForm::HandleStatusPollReply(const uint8_t* payload, int n) {
  const TStatusMessage message = ParseStatusMessage(payload, n);
  if (message.Status != 0) {
    LogEvent("<COM", Text(txStatusError) + std::to_string(message.Status));
    return;
  }
  if (message.AddressType == 0) {
    ShowStatus("<COM", Text(txStatusNoEvent));
    if (Com_PureIn) LogEvent("<COM", Text(txStatusNoEvent));
    return;
  }
  // A type the agent does not know is cleared without a mail.
  if (IsKnownAddressType(message.AddressType) && !RelayStatusMessage(message)) return;
  FRefusedMessages.Forget(message.Slot);
  ClearMessageSlot(message.Slot);
}

// Hands the message to the mail gateway. False when it was refused and is
// to stay in its slot for another try.
bool TMainForm::RelayStatusMessage(const TStatusMessage& message) {
  const std::string typeName =
      AddressTypeName(message.AddressType, Text(txLocalMessageKind), Text(txVoiceMessageKind));
  if (Com_In) LogEvent("<COM", "TRAP: " + typeName + " to " + message.Address);
  LogEvent(">602", "Mail: " + message.Subject + " to " + message.Address);
  if (!FMail || !FMail->Ready()) return true;
  const int result =
      FMail->SendStatusMessage(message.Address, message.AddressType, message.Subject, message.Text, 49);
  TAgentMetrics::NoteSent(result, Metrics.MailsSent, Metrics.MailsRefused);
  if (result == 0) return true;
  const std::string whole = typeName + " to " + message.Address + ", subject \"" + message.Subject +
                            "\", text \"" + message.Text + "\"";
  const int refusals = FRefusedMessages.NoteRefusal(
      message.Slot, message.AddressType + message.Address + '\n' + message.Subject + '\n' + message.Text);
  if (refusals < TRefusedMessages::kMaxTries) {
    LogEvent("!Err", "Mail refused by the mail gateway (" + std::to_string(result) + "), kept in slot " +
                         std::to_string(message.Slot) + " to try again: " + whole);
    return false;
  }
  LogEvent("!Err", "Mail refused " + std::to_string(refusals) + " times, cleared from slot " +
                       std::to_string(message.Slot) + " and not sent: " + whole);
  return true;
}

void TMainForm::ClearMessageSlot(uint8_t slot) {
  if (!FData) return;
  uint8_t payload[kCodecBufferSize];
  const int length = FData->BuildStructureOneWrite(payload, slot);
  TransmitPacket(">COM", Text(txStatusAcknowledge), payload, length);
  // The slots' answer the cache holds shows the message just cleared.
  ClearCache();
}

void TMainForm::SendTrap(TTrapKind kind) {
  if (TrapSink) {
    TrapSink(kind);
    return;
  }
  // -1: nothing was to be sent (gateway not ready, or the trap's text empty).
  if (const int result = FMail ? FMail->SendTrap(kind) : -1; result != -1)
    TAgentMetrics::NoteSent(result, Metrics.TrapsSent, Metrics.TrapsRefused);
}

void TMainForm::Mail6021Click() {
  if (!FMail) return;
  SuspendPolling();
  TFSetM602 dialog(FMail->ConfigPath, FMail->WorkDirectory, FMail->User, FMail->Password, FNls.get(),
                   [this](std::string& path) {
                     TFSetDir folders(path, FNls.get());
                     CenterOverMainForm(folders);
                     folders.ShowModal();
                   });
  CenterOverMainForm(dialog);
  if (dialog.ShowModal() == mrOK) {
    TIniFile ini(FIniFileName);
    FMail->SaveMailSettings(ini);
    SettingsSaved(ini);
  }
  ResumePolling();
}

void TMainForm::LoklnTrapy1Click() {
  if (!FMail) return;
  SuspendPolling();
  TFSetTrap dialog(FMail->TrapAddress, FMail->TrapAddressType, FMail->TrapSubject, FMail->MessageComOn,
                   FMail->MessageComOff, FNls.get());
  CenterOverMainForm(dialog);
  if (dialog.ShowModal() == mrOK) {
    TIniFile ini(FIniFileName);
    FMail->SaveTrapSettings(ini);
    SettingsSaved(ini);
  }
  ResumePolling();
}

// The main form's side of the mail gateway: its start, the mailbox counts
// sent to the exchange, the messages the exchange holds for sending, the
// traps and the two settings dialogs.
#include "controller/main_form.h"
#include "dialogs/dir_dialog.h"
#include "mail/mail_settings_dialog.h"
#include "mail/trap_settings_dialog.h"
#include "platform/core/application.h"
#include "service/event_log.h"

// Builds the callbacks the gateway uses: logging, reading a numbered text, the Extent switch,
// posting work to the backend, the clock, and counting each trap result into TrapsSent or
// TrapsRefused. Most of them capture this, so they are valid only while the form exists.
TMailHooks TMainForm::MailHooks() {
  return {[this](const std::string& tag, const std::string& text) { LogEvent(tag, text); },
          [this](SectionTextNumber number) { return FNls->ReadText(number); }, [this] { return Extent; },
          [](std::function<void()> fn) { Application->Backend().Post(std::move(fn)); },
          [] { return Application->Now(); },
          [this](int result) { TAgentMetrics::NoteSent(result, Metrics.TrapsSent, Metrics.TrapsRefused); }};
}

void TMainForm::StartMailGateway(const TIniFile& ini) {
  // A factory set by a test replaces the default gateway, which is loaded from the executable's
  // folder. The settings are loaded in either case. When the installed service runs, this instance
  // stops before the gateway is started.
  FMail = MakeMailGateway ? MakeMailGateway(MailHooks())
                          : std::make_unique<TMail602>(ExtractFileDir(Application->ExeName), MailHooks());
  FMail->LoadMailSettings(ini);
  if (options_.ServiceInstanceActive) return;
  if (FMail->InitMailGateway()) {
    LogEvent("-OK-", Text(txMailStarted));
    return;
  }
  // A load error is reported in preference to the init error. With neither, the line carries no
  // parentheses.
  const std::string why = FMail->LoadError().empty() ? FMail->InitError() : FMail->LoadError();
  LogEvent("!Err", Text(txMailFailed) + (why.empty() ? "" : " (" + why + ")"));
  if (options_.RunAsService) ReportToEventLog(Text(txMailFailed), TEventType::Error);
}

void TMainForm::DispatchMailboxCounts() {
  ShowStatus("<LOC", Text(txMailboxCountsRequest));
  // Nothing is sent when there is no gateway, no codec, or no change in the mailbox counts. Only
  // Extent logs that the counts are unchanged.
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
  // The request is stored as pending under 'M' before it goes out, so that the reply can be
  // matched to it. The cycle then waits for that reply.
  StorePendingRequest('M', payload, length, 0);
  TransmitPacket(">COM", Text(txMailboxCountsChanged), payload, length);
  FLinkState = lsWaitReply;
}

void TMainForm::HandleMailboxCountsReply(const uint8_t* payload, int n) {
  // An empty reply is read as status 0 and is taken as accepted.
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
  // Address type 0 means the exchange holds no message. Only the status bar shows this unless
  // Com_PureIn is set.
  if (message.AddressType == 0) {
    ShowStatus("<COM", Text(txStatusNoEvent));
    if (Com_PureIn) LogEvent("<COM", Text(txStatusNoEvent));
    return;
  }
  // While its send runs, or its clearing write is due, the message is not
  // sent again. A type the agent does not know is cleared without a mail.
  if (!FRelaySlots.Busy(message.Slot)) {
    if (IsKnownAddressType(message.AddressType))
      RelayStatusMessage(message);
    else
      FRelaySlots.MarkForClearing(message.Slot);
  }
  // Runs after every reply that carried a message, so slots marked earlier by RelayResult are
  // cleared here too.
  SendSlotClearings();
}

void TMainForm::RelayStatusMessage(const TStatusMessage& message) {
  const std::string whole = message.AddressType + message.Address + '\n' + message.Subject + '\n' + message.Text;
  const std::string id = FRelaySlots.BeginSend(
      message.Slot, whole, [&] { return FMail ? FMail->NewMessageId("slot" + std::to_string(message.Slot)) : ""; });
  const TOutgoingMail mail{message.Address, message.AddressType, message.Subject, message.Text, 49, id};
  // Without a gateway the message is only logged and cleared.
  if (!FMail || !FMail->Ready()) {
    RelayResult(message, 0);
    return;
  }
  // The message is captured by value, so it stays valid whenever the result comes back.
  auto done = [this, message](int result) {
    TAgentMetrics::NoteSent(result, Metrics.MailsSent, Metrics.MailsRefused);
    RelayResult(message, result);
  };
  // When the send cannot be started, the slot's send is undone, so the same message is relayed
  // again on a later poll.
  if (!FMail->SendStatusMessage(mail, done))
    FRelaySlots.CancelSend(message.Slot);
}

// The log lines, then the clearing write: the order the exchange's
// messages have always had, now that the result is known.
void TMainForm::RelayResult(const TStatusMessage& message, int result) {
  LogRelayedMessage(message);
  if (result == 0) {
    FRelaySlots.MarkForClearing(message.Slot);
  } else {
    const std::string whole = AddressTypeName(message.AddressType, Text(txLocalMessageKind), Text(txVoiceMessageKind)) +
                              " to " + message.Address + ", subject \"" + message.Subject + "\", text \"" +
                              message.Text + "\"";
    // NoteRefusal returns the slot's refusal count so far. The message stays in its slot until the
    // kMaxTries-th refusal, which clears it unsent.
    const int refusals = FRelaySlots.NoteRefusal(message.Slot);
    if (refusals < TRelaySlots::kMaxTries) {
      LogEvent("!Err", "Mail refused by the mail gateway (" + std::to_string(result) + "), kept in slot " +
                           std::to_string(message.Slot) + " to try again: " + whole);
      return;
    }
    LogEvent("!Err", "Mail refused " + std::to_string(refusals) + " times, cleared from slot " +
                         std::to_string(message.Slot) + " and not sent: " + whole);
    FRelaySlots.MarkForClearing(message.Slot);
  }
  // Between two requests the write goes out now; else after the next reply.
  if (FLinkState == lsIdle && !TickBusy && CommPax1->Enabled()) {
    SendSlotClearings();
    FLinkState = lsIdle;
  }
}

void TMainForm::LogRelayedMessage(const TStatusMessage& message) {
  const std::string typeName =
      AddressTypeName(message.AddressType, Text(txLocalMessageKind), Text(txVoiceMessageKind));
  if (Com_In) LogEvent("<COM", "TRAP: " + typeName + " to " + message.Address);
  LogEvent(">602", "Mail: " + message.Subject + " to " + message.Address);
}

// Like the clearing write after a reply, none awaits its answer.
void TMainForm::SendSlotClearings() {
  // Each slot taken from the set gets one clearing write.
  for (uint8_t slot : FRelaySlots.TakeSlotsToClear()) ClearMessageSlot(slot);
}

void TMainForm::ClearMessageSlot(uint8_t slot) {
  if (!FData) return;
  uint8_t payload[kCodecBufferSize];
  const int length = FData->BuildStructureOneWrite(payload, slot);
  // The write does not change FLinkState, so the cycle does not wait for it.
  TransmitPacket(">COM", Text(txStatusAcknowledge), payload, length);
  // The slots' answer the cache holds shows the message just cleared.
  ClearCache();
}

void TMainForm::SendTrap(TTrapKind kind) {
  // When a sink is set, it takes every trap in place of the gateway.
  if (TrapSink) {
    TrapSink(kind);
    return;
  }
  // Counted when its result comes back (MailHooks' OnTrapResult).
  if (FMail) FMail->SendTrap(kind);
}

void TMainForm::Mail6021Click() {
  if (!FMail) return;
  // Polling is held while the modal dialog is open and resumed whether it was confirmed or
  // cancelled.
  SuspendPolling();
  TFSetM602 dialog(FMail->ConfigPath, FMail->WorkDirectory, FMail->User, FMail->Password, FNls.get(),
                   [this](std::string& path) {
                     // The folder dialog edits path in place for the settings dialog.
                     TFSetDir folders(path, FNls.get());
                     CenterOverMainForm(folders);
                     folders.ShowModal();
                   });
  CenterOverMainForm(dialog);
  if (dialog.ShowModal() == mrOK) {
    TIniFile ini(FIniFileName);
    // Settings are written only on OK. SettingsSaved tells the user once if any write failed.
    FMail->SaveMailSettings(ini);
    SettingsSaved(ini);
  }
  ResumePolling();
}

void TMainForm::LoklnTrapy1Click() {
  if (!FMail) return;
  SuspendPolling();
  // The dialog receives the gateway's trap fields directly and does its edits on them.
  TFSetTrap dialog(FMail->TrapAddress, FMail->TrapAddressType, FMail->TrapSubject, FMail->MessageComOn,
                   FMail->MessageComOff, FNls.get());
  CenterOverMainForm(dialog);
  if (dialog.ShowModal() == mrOK) {
    TIniFile ini(FIniFileName);
    // Only the trap settings are written here; the mail settings are saved from Mail6021Click.
    FMail->SaveTrapSettings(ini);
    SettingsSaved(ini);
  }
  ResumePolling();
}

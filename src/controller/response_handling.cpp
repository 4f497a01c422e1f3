// Frames from the exchange: matching them to the pending request and acting
// on the reply by the request's letter.
#include <cstdio>

#include "controller/main_form.h"
#include "dialogs/version_text.h"
#include "platform/core/application.h"

namespace {

std::string Hex(unsigned value, int minDigits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", minDigits, value);
  return buf;
}
// Answers the cache may keep: not those that describe live state ('A',
// 'X', 'F', 'Y'), nor call control and billing.
bool IsCacheable(char letter) {
  for (char c : {'#', 'A', 'F', 'U', 'X', 'Y'})
    if (letter == c) return false;
  return true;
}
}  // namespace

void TMainForm::CommPax1RxPacket(TCommPax&, int count, const uint8_t* data) {
  // A frame proves the line: a later failure is retried quickly again.
  FReopenBackoff.Reset();
  NoteLineAlive();
  ++Metrics.FramesReceived;
  if (FLinkState != lsWaitReply && FLinkState != lsWaitClient) return;
  if (FLinkFailed) {
    Metrics.NoteLinkChange(Application->Now(), false);
    LogEvent("-OK-", Text(txLinkRestored));
    SendTrap(trapRecovery);
    TellDeskLink(true);
    FLinkFailed = false;
  }
  if (count < 1 || data[0] != FLastSent.PacketNumber) return;
  std::unique_ptr<TRequestRecord> request = TakePendingRequest(data[0]);
  if (!request) return;
  HandleReply(*request, data + 1, count - 1);
  // Mails whose results came while this request was on the line.
  SendSlotClearings();
  FLinkState = lsIdle;
  if (FCacheSize != 0 && IsCacheable(request->Letter))
    StoreAnswer(request->Data, request->Length, count - 1, data + 1);
  // The answer, kept, may be the one clients wait for.
  AnswerWaitingClients();
}

void TMainForm::CommPax1RxChr(TCommPax&, uint8_t chr) {
  if (chr != 0xE0) return;
  // The exchange's refusal is an answer all the same: the line is alive.
  NoteLineAlive();
  FTickCount = MaxTick;
}

void TMainForm::HandleReply(TRequestRecord& request, const uint8_t* payload, int n) {
  if (!FData) return;
  // The decoders take a writable buffer; the reply is copied so that the
  // frame's receive buffer stays untouched.
  std::vector<uint8_t> reply(payload, payload + n);
  uint8_t* p = reply.data();
  switch (request.Letter) {
    case 'C': HandleConfigReply(p, n); break;
    case 'I': HandleInfoReply(p, n); break;
    case 'V':
      HandleMailboxListReply(p, n);
      if (FDeskActive) TimerAN.SetEnabled(true);
      break;
    case 'x':
      LogEvent("<COM", "PortStruct");
      FData->PortStructData(cmDecode, p, n);
      break;
    case 'p':
      LogEvent("<COM", "Personal" + std::to_string(FData->FBlockIndex));
      if (FData->PersonalData(cmDecode, p, n) == BlockMore) {
        ++FData->FBlockIndex;
        QueueRequest('p');
      } else {
        FData->FBlockIndex = 0;
        QueueRequest('s');
      }
      break;
    case 's':
      LogEvent("<COM", "ShortMem" + std::to_string(FData->FBlockIndex));
      if (FData->ShortMemData(cmDecode, p, n) == BlockMore) {
        ++FData->FBlockIndex;
        QueueRequest('s');
      }
      break;
    case 'A':
      if (FDeskActive) ForwardPortStates(p, n);
      FData->AnData(cmDecode, p, n);
      if (Com_In) LogEvent("<COM", Text(txPortStateAnswer));
      break;
    case 'X':
      FData->SwData(cmDecode, p, n);
      LogEvent("<COM", Text(txShortStatus));
      break;
    case 'F':
      FData->QueueData(cmDecode, p, n);
      LogEvent("<COM", "Fronta");
      break;
    case 'Y':
      FData->ClipUdataData(cmDecode, p, n);
      LogEvent("<COM", "CLIP-UDATA");
      break;
    case '#': FData->CommCommandData(cmDecode, p, n); break;
    case 'U':
      FData->BillingData(cmDecode, p, n);
      HandleBillingReply(p, n);
      break;
    case 'T': ReturnClientAnswer(request, payload, n); break;
    case 'S': HandleStatusPollReply(p, n); break;
    case 'M': HandleMailboxCountsReply(p, n); break;
    default: break;
  }
}

void TMainForm::HandleConfigReply(uint8_t* payload, int n) {
  int res = FData->ConfigData(cmDecode, payload, n);
  if (res == BlockDone) {
    if (Com_In) LogEvent("<COM", Text(txConfigurationRecord));
  } else {
    LogEvent("<COM", Text(txConfigurationRecord) + " " + Text(txErrorNumber) + std::to_string(res));
  }
}

void TMainForm::HandleInfoReply(uint8_t* payload, int n) {
  int res = FData->InfoData(cmDecode, payload, n);
  std::string version = AgentVersionText() + "    " + Text(txExchangeVersion) + Hex(FData->FInfo[0], 1) +
                        "." + Hex(FData->FInfo[1], 2) + "\n";
  std::string suffix;
  if (res == BlockDone) {
    suffix = " " + Text(txVersionOk);
  } else if (res == InfoVersionMismatch) {
    TimerTick.SetEnabled(false);
    MessageDlg(Text(txAgentVersion) + version + Text(txVersionMismatch), Text(txErrorCaption), mtError, mbOK);
    suffix = Text(txVersionMismatchSuffix);
  } else if (res == InfoVersionWarning) {
    TimerTick.SetEnabled(false);
    if (MessageDlg(Text(txAgentVersion) + version + Text(txVersionQuestion), Text(txAgentCaption), mtConfirmation, mbYesNo) == mrYes)
      TimerTick.SetEnabled(true);
    suffix = Text(txVersionWarningSuffix);
  } else {
    suffix = " " + Text(txErrorNumber) + std::to_string(res);
  }
  if (Com_In || res != BlockDone) LogEvent("<COM", Text(txInformationRecord) + suffix);
}

void TMainForm::HandleMailboxListReply(uint8_t* payload, int n) {
  int status = n > 0 ? payload[0] : 0;
  if (n > 0 && status == 0 && n != 3) {
    FData->MailboxListData(cmDecode, payload, n);
    if (Com_In) LogEvent("<COM", Text(txMailboxListReceived));
    if (FMail && FMail->Ready()) {
      TimerMSG.SetEnabled(true);
      TimerSMS.SetEnabled(true);
    }
    if (ReadUct) TimerUR.SetEnabled(true);
  } else if (Com_In) {
    LogEvent("<COM", Text(txMailboxListRefused) + std::to_string(status));
  }
}

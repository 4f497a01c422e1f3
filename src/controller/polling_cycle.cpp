// The request queue and the 100 ms polling cycle.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "controller/main_form.h"
#include "platform/core/application.h"

// Returns false when there is no queue; otherwise it returns whatever the queue decides, which
// includes refusing a duplicate letter or a request the full queue has no room for.
bool TMainForm::QueueRequest(char letter, int owner, const uint8_t* bytes, int length) {
  if (!FRequestQueue) return false;
  return FRequestQueue->Queue(letter, owner, bytes, length);
}

// Dropping must come before Clear, because Clear would discard the owners without telling them;
// these drops are counted as queue_restart.
void TMainForm::ClearRequestQueue() {
  if (!FRequestQueue) return;
  // A client whose request goes with the queue is told, not left waiting.
  DropClientRequests(FQueueRestartDrops);
  FRequestQueue->Clear();
}

// Client requests are taken from the queue and also from FWaitingRequests, and every owner is
// charged to the same episode.
void TMainForm::DropClientRequests(TLossEpisode& episode) {
  for (int owner : FRequestQueue->RemoveClientRequests()) ClientRequestDropped(owner, episode);
  for (int owner : FWaitingRequests.TakeOwners()) ClientRequestDropped(owner, episode);
}

// The counter is chosen by which episode object was passed: FQueueFullDrops counts as queue_full,
// FLinkDownDrops as link_down, and any other object as queue_restart.
void TMainForm::ClientRequestDropped(int owner, TLossEpisode& episode) {
  episode.Add(Application->MonotonicMs());
  ++Metrics.RequestsDropped[&episode == &FQueueFullDrops  ? rdQueueFull
                            : &episode == &FLinkDownDrops ? rdLinkDown
                                                          : rdQueueRestart];
  // No answer is coming: the connection ends, which the client sees.
  if (TCustomWinSocket* socket = FindClientSocket(owner)) socket->Finish();
}

void TMainForm::QueueInitialRequests() {
  ClearRequestQueue();
  // The queue is cleared first so that the four start-up letters go out in this order, ahead of
  // anything else.
  for (char letter : {'C', 'I', 'x', 'V'}) QueueRequest(letter);
}

void TMainForm::StorePendingRequest(char letter, const uint8_t* bytes, int length, int owner) {
  if (FPendingRequests) FPendingRequests->Store(PacketCounter, letter, bytes, length, owner);
}

std::unique_ptr<TRequestRecord> TMainForm::TakePendingRequest(int packetNumber) {
  return FPendingRequests ? FPendingRequests->Take(packetNumber) : nullptr;
}

void TMainForm::TransmitPacket(const std::string& tag, const std::string& text,
                               const uint8_t* bytes, int length, bool forClient) {
  // A payload larger than the last-sent record could not be retransmitted.
  if (length <= 0 || length > TSendZal::kMaxData || !CommPax1->Enabled()) return;
  FLastSent.Tag = tag;
  FLastSent.Text = text;
  FLastSent.Length = length;
  FLastSent.ForClient = forClient;
  FLastSent.PacketNumber = PacketCounter;
  std::memcpy(FLastSent.Data, bytes, static_cast<size_t>(length));
  // The counter wraps after 255 back to 0; the number was saved in FLastSent before the increment,
  // so a retransmission carries the same number as the first write.
  PacketCounter = static_cast<uint8_t>(PacketCounter + 1);
  RetransmitLastPacket();
}

void TMainForm::RetransmitLastPacket() {
  ShowStatus(FLastSent.Tag, FLastSent.Text);
  if (Com_LocOut) LogEvent(FLastSent.Tag, FLastSent.Text);
  CommPax1->WritePacket(FLastSent.PacketNumber, FLastSent.Data, FLastSent.Length);
  ++Metrics.FramesSent;
  FFrameSinceTransmit = false;
  // Whose answer it awaits is the request's own: a translated text may
  // begin with any letter.
  FLinkState = FLastSent.ForClient ? lsWaitClient : lsWaitReply;
  FTickCount = 0;
}

// TickBusy stops a tick from starting while the previous one is still running.
void TMainForm::TimerTickTimer() {
  if (TickBusy) return;
  TickBusy = true;
  try {
    // Hiding to the tray is tried again on every tick until NIM_ADD succeeds, and only then is it
    // done and not repeated.
    if (FHideAtStart && TrayMessage(NIM_ADD)) {
      TrayMessage(NIM_MODIFY);
      FInTray = true;
      FHideAtStart = false;
    }
    // While the port is closed, neither the line nor the waits advance.
    if (CommPax1->Enabled()) {
      CommPax1->CheckLine();
      AdvanceWait();
    }
  } catch (const ECommError& e) {
    LineFailed(e);
  }
  TickBusy = false;
}

void TMainForm::AdvanceWait() {
  switch (FLinkState) {
    case lsIdle:
      if (!FDeskActive) CheckAnTimeOut();
      CheckSwTimeOut();
      AnswerWaitingClients();
      if (FRequestQueue && !FRequestQueue->Empty()) DispatchHead();
      break;
    case lsWaitReply:
      // A reply wait times out on the MaxTick-th tick after the transmit; with MaxTick at 20, that
      // is the 20th tick.
      if (++FTickCount < MaxTick) break;
      ++Metrics.TimeOuts;
      ++FErrorCount;
      NoteWaitEnded();
      // The packet is resent unless MaxError time-outs have built up or the line has been silent
      // too long; either of those declares the link down.
      if (FErrorCount < MaxError && !LineSilent()) {
        FLinkState = lsResend;
        FTickCount = 0;
      } else {
        DeclareLinkDown();
      }
      break;
    case lsResend:
      // RetransmitLastPacket sets the wait state again, so a resend happens once, one tick after
      // the time-out, and counts both as a frame sent and as a retransmission.
      RetransmitLastPacket();
      ++Metrics.FramesRetransmitted;
      break;
    case lsLinkDown:
      // After a pause of MaxErrorTick ticks, the queue starts over. FLinkFailed is then set, so
      // the next DeclareLinkDown skips the log, the trap and the DESK notice.
      if (++FTickCount < MaxErrorTick) break;
      FLinkState = lsIdle;
      QueueInitialRequests();
      FErrorCount = 0;
      FSilentWaits = 0;
      FLinkFailed = true;
      break;
    case lsWaitClient:
      // A client wait that times out does not add to FErrorCount; it only makes the line silent in
      // the end.
      if (++FTickCount < MaxTick) break;
      ++Metrics.TimeOuts;
      NoteWaitEnded();
      if (LineSilent()) {
        DeclareLinkDown();
      } else {
        FLinkState = lsIdle;
      }
      break;
    default:
      break;
  }
}

void TMainForm::NoteLineAlive() {
  FFrameSinceTransmit = true;
  FSilentWaits = 0;
}

// A wait ends silent only when no frame arrived since the transmit. Any frame resets the count, so
// MaxError silent waits in a row mark the line as silent.
void TMainForm::NoteWaitEnded() {
  if (!FFrameSinceTransmit) ++FSilentWaits;
}

bool TMainForm::LineSilent() const { return FSilentWaits >= MaxError; }

void TMainForm::DeclareLinkDown() {
  FLinkState = lsLinkDown;
  FTickCount = 0;
  if (!FLinkFailed) {
    Metrics.NoteLinkChange(Application->Now(), true);
    LogEvent("!Err", Text(txLinkFailed));
    SendTrap(trapFailure);
    TellDeskLink(false);
  }
  // Nothing goes to the exchange during the pause, and the queue is
  // started afresh after it: the clients waiting are told now, the one
  // whose request was on the line too.
  if (FLastSent.ForClient)
    if (auto inFlight = TakePendingRequest(FLastSent.PacketNumber); inFlight && inFlight->Letter == 'T')
      ClientRequestDropped(inFlight->Owner, FLinkDownDrops);
  // Client requests that are still queued or waiting are dropped as link_down.
  if (FRequestQueue) DropClientRequests(FLinkDownDrops);
}

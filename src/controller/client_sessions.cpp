// The main form's TCP/IP client service: the server socket's events, the
// requests clients send, the answers given from what the agent holds and
// the exchange's answers routed back to the client that asked.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "controller/main_form.h"
#include "platform/core/application.h"

namespace {

constexpr uint8_t kNoRecord[1] = {0x00};

// Milliseconds since a time stamp of the monotonic clock: a step of the
// wall clock (autumn, NTP) changes no age.
int64_t AgeMs(int64_t thenMs) { return Application->MonotonicMs() - thenMs; }

// How long the stored port states and short status may be served: the
// validity of the port state table. The agent's polling (every 600 ms) and,
// while clients read them, the renewal ahead of this age keep them fresh.
constexpr int64_t kStoredStateValidMs = 300;

}  // namespace

std::string TMainForm::ClientTag(const char* prefix, TCustomWinSocket& socket) {
  return prefix + socket.RemoteAddress() + ":" + std::to_string(socket.SocketHandle());
}

void TMainForm::BindServerSocketEvents() {
  ServerSocket1.MaxReceive = kMaxClientRequest;
  ServerSocket1.OnListen = [this] { ServerSocket1Listen(); };
  ServerSocket1.OnAccept = [this] { ServerSocket1Accept(); };
  ServerSocket1.OnGetSocket = [this] { ServerSocket1GetSocket(); };
  ServerSocket1.OnClientConnect = [this](TCustomWinSocket& s) { ServerSocket1ClientConnect(s); };
  ServerSocket1.OnClientDisconnect = [this](TCustomWinSocket& s) {
    ServerSocket1ClientDisconnect(s);
  };
  ServerSocket1.OnClientWrite = [this](TCustomWinSocket& s) { ServerSocket1ClientWrite(s); };
  ServerSocket1.OnClientError = [this](TCustomWinSocket& s, const std::string&, int& errorCode) {
    ServerSocket1ClientError(s, errorCode);
  };
  ServerSocket1.OnClientRead = [this](TCustomWinSocket& s) { ServerSocket1ClientRead(s); };
  ServerSocket1.OnAcceptPaused = [this](const std::string& reason) {
    LogEvent("!Err", "TCP/IP: no new connections accepted (" + reason +
                         "); the connected clients are still served");
  };
  ServerSocket1.OnAcceptResumed = [this] { LogEvent("-OK-", "TCP/IP: connections accepted again"); };
  ServerSocket1.OnTurnedAway = [this](const std::string& reason) {
    TurnedAway(taNoDescriptors, "<IP:", "out of file descriptors (" + reason + ")");
  };
  ServerSocket1.OnClientEndOfInput = [this](TCustomWinSocket& s) { ServerSocket1ClientEndOfInput(s); };
}

void TMainForm::TurnedAway(TTurnAway kind, const std::string& tag, const std::string& why) {
  TLossEpisode& episode = FTurnedAway[kind];
  // The first of an episode is said with its reason; the rest are counted
  // and summed up when it ends.
  if (episode.Pending() == 0)
    LogEvent(tag, (kind == taNotAllowed ? "connection refused: " : "connection turned away: ") + why);
  episode.Add(Application->MonotonicMs());
  FTurnedAwayWhy[kind] = why;
  ++Metrics.ClientsRefused[kind];
}

const TRequestRecord* TMainForm::ClientRequestOnLine() const {
  if (FLinkState != lsWaitClient || !FPendingRequests) return nullptr;
  const TRequestRecord* inFlight = FPendingRequests->Find(FLastSent.PacketNumber);
  return inFlight && inFlight->Letter == 'T' ? inFlight : nullptr;
}

bool TMainForm::OwnLetterOnLine(char letter) const {
  if ((FLinkState != lsWaitReply && FLinkState != lsResend) || !FPendingRequests) return false;
  const TRequestRecord* inFlight = FPendingRequests->Find(FLastSent.PacketNumber);
  return inFlight && inFlight->Letter == letter;
}

bool TMainForm::ClientOwedAnswer(int handle) const {
  if (FWaitingRequests.Holds(handle)) return true;
  if (FRequestQueue && FRequestQueue->HasClientRequest(handle)) return true;
  const TRequestRecord* inFlight = ClientRequestOnLine();
  return inFlight && inFlight->Owner == handle;
}

void TMainForm::ServerSocket1ClientEndOfInput(TCustomWinSocket& socket) {
  // A client that sent its request and shut its sending side still gets
  // its answer: the connection ends once nothing more is owed.
  if (ClientOwedAnswer(socket.SocketHandle())) {
    FHalfClosed.insert(socket.SocketHandle());
  } else {
    socket.Finish();
  }
}

void TMainForm::FinishHalfClosedClients() {
  for (auto it = FHalfClosed.begin(); it != FHalfClosed.end();) {
    TCustomWinSocket* socket = FindClientSocket(*it);
    if (socket && ClientOwedAnswer(*it)) {
      ++it;
      continue;
    }
    if (socket) socket->Finish();
    it = FHalfClosed.erase(it);
  }
}

void TMainForm::ServerSocket1Listen() { SetStatusText("OnListen"); }
void TMainForm::ServerSocket1Accept() { SetStatusText("OnAccept"); }
void TMainForm::ServerSocket1GetSocket() { SetStatusText("OnGetSocket"); }

void TMainForm::ServerSocket1ClientConnect(TCustomWinSocket& socket) {
  SetStatusText("OnClientConnect " + socket.RemoteAddress());
  const std::string address = socket.RemoteAddress();
  if (!IPAllow.Allows(address)) {
    TurnedAway(taNotAllowed, ClientTag("<IP:", socket), "address not in IPAllow");
  } else if (IPMaxClients > 0 && ServerSocket1.ActiveConnections() > IPMaxClients) {
    TurnedAway(taTooManyClients, ClientTag("<IP:", socket),
               "IPMaxClients=" + std::to_string(IPMaxClients) + " clients are connected");
  } else if (IPMaxPerAddress > 0 && ServerSocket1.ConnectionsFrom(address) > IPMaxPerAddress) {
    TurnedAway(taTooManyFromAddress, ClientTag("<IP:", socket),
               "IPMaxPerAddress=" + std::to_string(IPMaxPerAddress) +
                   " connections from this address");
  } else {
    ++Metrics.ClientsAccepted;
    return;
  }
  socket.Drop();
}

void TMainForm::ServerSocket1ClientDisconnect(TCustomWinSocket& socket) {
  SetStatusText("OnClientDisconnect " + socket.RemoteAddress());
  // Its request waited for another's answer only: nothing was sent for it.
  FWaitingRequests.Remove(socket.SocketHandle());
}

void TMainForm::ServerSocket1ClientWrite(TCustomWinSocket&) {
  SetStatusText("OnClientWrite");
}

void TMainForm::ServerSocket1ClientError(TCustomWinSocket&, int& errorCode) {
  SetStatusText("OnClientError");
  errorCode = 0;
}

bool TMainForm::SendToClient(TCustomWinSocket& socket, const uint8_t* bytes, int n) {
  if (socket.SendBuf(bytes, n) >= 0) return true;
  LogEvent("!Err", ClientTag("IP:", socket) + " not taking its answers: disconnected");
  return false;
}

void TMainForm::LogToClient(TCustomWinSocket& socket, const std::string& text) {
  if (TCPIP_Out) LogEvent(ClientTag(">IP:", socket), text);
}

void TMainForm::ServerSocket1ClientRead(TCustomWinSocket& socket) {
  const int waiting = socket.ReceiveLength();
  // Nothing waiting is the peer closing, not a request.
  if (waiting <= 0) return;
  if (waiting > kMaxClientRequest) {
    // Sent on cut short it could write rubbish into the exchange; the rest
    // of it would follow as a request of its own, so the client goes.
    LogEvent("!Err", ClientTag("IP:", socket) + " request longer than " +
                         std::to_string(kMaxClientRequest) + " bytes refused; disconnected");
    socket.Drop();
    return;
  }
  const int n = socket.ReceiveBuf(FReceiveBuffer, waiting);
  if (n <= 0) return;
  ++socket.Requests;
  const uint8_t* request = FReceiveBuffer;
  // Rendered only for a line that shows it: the request's own, or its
  // transmission's.
  std::string rendering;
  if (TCPIP_In) {
    rendering = RenderClientRequest(request, n);
    LogEvent(ClientTag("<IP:", socket), rendering);
  }

  if (const TClientAnswer local = AnswerLocally(request, n, socket); local != caForwarded) {
    ++Metrics.ClientRequests[local];
    return;
  }
  ForwardClientRequest(request, n, socket, rendering);
}

std::string TMainForm::RenderClientRequest(const uint8_t* request, int n) const {
  std::string rendering;
  if (FData) FData->RenderPacket(TPacketDirection::Request, rendering, request, n, request[0], false);
  return rendering;
}

bool TMainForm::SameRequestUnderway(const uint8_t* request, int n, int owner) const {
  if (FRequestQueue && FRequestQueue->HasSameClientRequest(request, n, owner)) return true;
  const TRequestRecord* inFlight = ClientRequestOnLine();
  return inFlight && inFlight->Length == n &&
         std::memcmp(inFlight->Data, request, static_cast<size_t>(n)) == 0;
}

void TMainForm::ForwardClientRequest(const uint8_t* request, int n, TCustomWinSocket& socket,
                                     const std::string& rendering) {
  const int owner = socket.SocketHandle();
  if (FLinkState == lsLinkDown || !FRequestQueue) {
    // Nothing goes to the exchange now, and the queue starts afresh after
    // the pause: no answer would come.
    ClientRequestDropped(owner, FLinkDownDrops);
    return;
  }
  // A newer request replaces one that waits, as it does a queued one.
  FWaitingRequests.Remove(owner);
  // Reads that a stored answer can serve wait for the answer to the same
  // request already underway: hundreds of clients asking for the port
  // states at once would otherwise overflow the queue, or each wait their
  // turn on the line for an answer that came long before.
  if ((request[0] == 0x00 || request[0] == 0x0E) && SameRequestUnderway(request, n, owner)) {
    FWaitingRequests.Hold(owner, request, n);
    return;
  }
  // While polling is suspended or stopped nothing goes to the exchange, not
  // even a client's request on an idle line: it waits in the queue.
  if (FLinkState == lsIdle && FRequestQueue->Empty() && TimerTick.Enabled()) {
    TRequestRecord record;
    record.Letter = 'T';
    record.Command = request[0];
    record.Owner = owner;
    std::memcpy(record.Data, request, static_cast<size_t>(n));
    record.Length = n;
    try {
      TransmitClientRequest(record, rendering.empty() ? RenderClientRequest(request, n) : rendering);
      FRequestQueue->NoteClientTransmitted();
      ++Metrics.ClientRequests[caForwarded];
      return;
    } catch (const ECommError& e) {
      // The line failed while writing: declared failed like any line
      // failure. The request is queued, and goes when the line is back
      // unless the restart of the cycle clears the queue first.
      LineFailed(e);
    }
  }
  if (QueueRequest('T', owner, request, n))
    ++Metrics.ClientRequests[caForwarded];
  else
    ClientRequestDropped(owner, FQueueFullDrops);
}

void TMainForm::AnswerQueuedReads() {
  if (!FRequestQueue) return;
  // A read queued while nothing fresh was stored need not wait its turn on
  // the line once a fresh answer is: behind other clients' requests and the
  // agent's own, that turn may come seconds later. It was counted as
  // forwarded when it was queued.
  FRequestQueue->RemoveAnsweredClientRequests([this](const TRequestRecord& r) {
    if (r.Length < 1 || (r.Data[0] != 0x00 && r.Data[0] != 0x0E)) return false;
    TCustomWinSocket* socket = FindClientSocket(r.Owner);
    return socket && AnswerLocally(r.Data, r.Length, *socket) != caForwarded;
  });
}

void TMainForm::AnswerWaitingClients() {
  AnswerQueuedReads();
  if (FWaitingRequests.Empty()) return;
  FWaitingRequests.Visit([this](const TWaitingRequests::Waiting& w) {
    TCustomWinSocket* socket = FindClientSocket(w.Owner);
    if (!socket) return true;
    const uint8_t* request = w.Request.data();
    const int n = static_cast<int>(w.Request.size());
    if (const TClientAnswer local = AnswerLocally(request, n, *socket); local != caForwarded) {
      ++Metrics.ClientRequests[local];
      FWaitingRequests.Remove(w.Owner);
      if (socket->InputEnded && !ClientOwedAnswer(w.Owner)) socket->Finish();
      return true;
    }
    if (SameRequestUnderway(request, n, w.Owner)) return false;
    // The request it waited for went without an answer that serves it
    // (dropped, unanswered, or its answer is not kept): it goes itself.
    FWaitingRequests.Remove(w.Owner);
    if (QueueRequest('T', w.Owner, request, n))
      ++Metrics.ClientRequests[caForwarded];
    else
      ClientRequestDropped(w.Owner, FQueueFullDrops);
    return true;
  });
}

TClientAnswer TMainForm::AnswerLocally(const uint8_t* request, int n, TCustomWinSocket& socket) {
  if (AnswerAnRequest(request, n, socket) || AnswerSwRequest(request, n, socket)) return caStoredState;
  if (AnswerBillingRequest(request, n, socket)) return caBillingList;
  if (AnswerFromCache(request, n, socket)) return caCache;
  return caForwarded;
}

bool TMainForm::AnswerAnRequest(const uint8_t* request, int n, TCustomWinSocket& socket) {
  if (n < 2 || request[0] != 0x00 || request[1] != 0x16) return false;
  FAnAskedAtMs = Application->MonotonicMs();
  TimerAN.SetEnabled(true);
  if (!FData) return false;
  RenewStoredStatesAhead();
  const auto& stored = FData->FAnData;
  return AnswerStoredState(stored.Data(), stored.Length(), stored.TimeMs(), txPortStateAnswer, socket);
}

bool TMainForm::AnswerSwRequest(const uint8_t* request, int n, TCustomWinSocket& socket) {
  if (n < 1 || request[0] != 0x0E) return false;
  FSwAskedAtMs = Application->MonotonicMs();
  TimerSW.SetEnabled(true);
  if (!FData) return false;
  RenewStoredStatesAhead();
  const auto& stored = FData->FSwData;
  return AnswerStoredState(stored.Data(), stored.Length(), stored.TimeMs(), txShortStatus, socket);
}

bool TMainForm::AnswerStoredState(const uint8_t* answer, uint32_t length, int64_t storedAtMs,
                                  TextNumber text, TCustomWinSocket& socket) {
  if (length == 0 || AgeMs(storedAtMs) > kStoredStateValidMs) return false;
  if (Com_In) LogEvent("<CCH", Text(text));
  LogToClient(socket, Text(text));
  SendToClient(socket, answer, static_cast<int>(length));
  return true;
}

void TMainForm::RenewStoredStatesAhead() {
  if (!FData) return;
  RenewAhead('A', txPortStateRequest, FData->FAnData.Length(), FData->FAnData.TimeMs(), FAnAskedAtMs, TimerAN);
  RenewAhead('X', txShortStatus, FData->FSwData.Length(), FData->FSwData.TimeMs(), FSwAskedAtMs, TimerSW);
}

void TMainForm::RenewAhead(char letter, TextNumber note, uint32_t length, int64_t storedAtMs,
                           int64_t askedAtMs, const TTimer& timer) {
  // Only while clients read it; a stale one they ask the exchange for
  // themselves.
  if (!timer.Enabled() || length == 0 || AgeMs(askedAtMs) > kStoredStateValidMs || !FRequestQueue) return;
  // Two ticks ahead: this one or the next takes the request out, and the
  // answer comes before the tick after. A slow tick renews at most every
  // third of the validity.
  const int64_t renewAtMs =
      std::max<int64_t>(kStoredStateValidMs - 2 * TimerTick.Interval(), kStoredStateValidMs / 3);
  const int64_t age = AgeMs(storedAtMs);
  if (age <= renewAtMs || age > kStoredStateValidMs || OwnLetterOnLine(letter)) return;
  if (Com_LocOut && !FRequestQueue->Holds(letter)) LogEvent("<LOC", Text(note));
  // Ahead of the other own letters: behind them it would come too late.
  FRequestQueue->QueueFirst(letter);
}

bool TMainForm::AnswerBillingRequest(const uint8_t* request, int n, TCustomWinSocket& socket) {
  if (n < 1 || (request[0] != 0x04 && request[0] != 0x05)) return false;
  if (!SendUct) {
    SendToClient(socket, kNoRecord, 1);
    return true;
  }
  if (!ReadUct) return false;
  const TBillingList& list = FBillingList;
  int k = socket.Data - (request[0] == 0x05 ? 1 : 0);
  if (k < list.FBillingFirst) k = list.FBillingFirst;
  if (k >= list.FBillingEnd) {
    SendToClient(socket, kNoRecord, 1);
    return true;
  }
  const std::string& text = list.Text(k);
  LogToClient(socket, text);
  std::vector<uint8_t> answer(1 + text.size(), 0x00);
  std::memcpy(answer.data() + 1, text.data(), text.size());
  socket.Data = k + 1;
  SendToClient(socket, answer.data(), static_cast<int>(answer.size()));
  return true;
}

TCustomWinSocket* TMainForm::FindClientSocket(int handle) { return ServerSocket1.FindClient(handle); }

void TMainForm::ReturnClientAnswer(const TRequestRecord& request, const uint8_t* answer, int n) {
  TCustomWinSocket* socket = FindClientSocket(request.Owner);
  if (socket) SendToClient(*socket, answer, n);
  // Noted even when the client has gone: its write took place all the same.
  NoteClientAnswer(request.Command, answer, n);
  // A client that has gone loses its answer; the cache still gets it.
  if (!socket) return;
  if (Com_In || TCPIP_Out) {
    std::string rendering;
    if (FData) FData->RenderPacket(TPacketDirection::Reply, rendering, answer, n, request.Command, false);
    if (Com_In) LogEvent("<COM", rendering);
    LogToClient(*socket, rendering);
  }
  if (socket->InputEnded && !ClientOwedAnswer(request.Owner)) socket->Finish();
}

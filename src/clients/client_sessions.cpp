// The main form's TCP/IP client service: the server socket's events, the
// requests clients send, the answers given from what the agent holds and
// the exchange's answers routed back to the client that asked.
#include <cmath>
#include <cstring>
#include <vector>

#include "controller/main_form.h"
#include "platform/application.h"

namespace {

constexpr uint8_t kNoRecord[1] = {0x00};

// Milliseconds since a time stamp of the monotonic clock: a step of the
// wall clock (autumn, NTP) changes no age.
int64_t AgeMs(int64_t thenMs) { return Application->MonotonicMs() - thenMs; }

// How long the stored port states and short status may be served: the
// validity of the port state table, which the same 600 ms polling keeps.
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

bool TMainForm::ClientOwedAnswer(int handle) const {
  if (FRequestQueue && FRequestQueue->HasClientRequest(handle)) return true;
  if (FLinkState != lsWaitClient || !FPendingRequests) return false;
  const TRequestRecord* inFlight = FPendingRequests->Find(FLastSent.PacketNumber);
  return inFlight && inFlight->Letter == 'T' && inFlight->Owner == handle;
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

void TMainForm::ServerSocket1Listen() { StatusBar1->SetSimpleText("OnListen"); }
void TMainForm::ServerSocket1Accept() { StatusBar1->SetSimpleText("OnAccept"); }
void TMainForm::ServerSocket1GetSocket() { StatusBar1->SetSimpleText("OnGetSocket"); }

void TMainForm::ServerSocket1ClientConnect(TCustomWinSocket& socket) {
  StatusBar1->SetSimpleText("OnClientConnect " + socket.RemoteAddress());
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
  StatusBar1->SetSimpleText("OnClientDisconnect " + socket.RemoteAddress());
}

void TMainForm::ServerSocket1ClientWrite(TCustomWinSocket&) {
  StatusBar1->SetSimpleText("OnClientWrite");
}

void TMainForm::ServerSocket1ClientError(TCustomWinSocket&, int& errorCode) {
  StatusBar1->SetSimpleText("OnClientError");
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
  std::string rendering;
  if (FData) FData->RenderPacket(TPacketDirection::Request, rendering, request, n, request[0], false);
  if (TCPIP_In) LogEvent(ClientTag("<IP:", socket), rendering);

  if (const TClientAnswer local = AnswerLocally(request, n, socket); local != caForwarded) {
    ++Metrics.ClientRequests[local];
    return;
  }

  if (FLinkState == lsLinkDown || !FRequestQueue) {
    // Nothing goes to the exchange now, and the queue starts afresh after
    // the pause: no answer would come.
    ClientRequestDropped(socket.SocketHandle(), FLinkDownDrops);
    return;
  }
  // While polling is suspended or stopped nothing goes to the exchange, not
  // even a client's request on an idle line: it waits in the queue.
  if (FLinkState == lsIdle && FRequestQueue->Empty() && TimerTick.Enabled()) {
    TRequestRecord record;
    record.Letter = 'T';
    record.Command = request[0];
    record.Owner = socket.SocketHandle();
    std::memcpy(record.Data, request, static_cast<size_t>(n));
    record.Length = n;
    try {
      TransmitClientRequest(record, rendering);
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
  if (QueueRequest('T', socket.SocketHandle(), request, n))
    ++Metrics.ClientRequests[caForwarded];
  else
    ClientRequestDropped(socket.SocketHandle(), FQueueFullDrops);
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
  const auto& stored = FData->FAnData;
  return AnswerStoredState(stored.Data(), stored.Length(), stored.TimeMs(), txPortStateAnswer, socket);
}

bool TMainForm::AnswerSwRequest(const uint8_t* request, int n, TCustomWinSocket& socket) {
  if (n < 1 || request[0] != 0x0E) return false;
  FSwAskedAtMs = Application->MonotonicMs();
  TimerSW.SetEnabled(true);
  if (!FData) return false;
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

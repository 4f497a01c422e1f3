#pragma once
// TMainForm: the agent's controller. It owns the packet link, the server
// socket, the timers, the event log and, through one reference each, the
// codec and the language support; it runs the polling cycle.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "clients/address_filter.h"
#include "clients/response_cache.h"
#include "clients/waiting_requests.h"
#include "controller/agent_metrics.h"
#include "codec/data.h"
#include "controller/billing_list.h"
#include "controller/reopen_backoff.h"
#include "controller/request_queue.h"
#include "desk/desk.h"
#include "desk/desk_codec_bridge.h"
#include "language/nls.h"
#include "language/text_numbers.h"
#include "log/failure_episode.h"
#include "log/log_fold.h"
#include "log/log_time_text.h"
#include "link/commpax.h"
#include "mail/mail602.h"
#include "mail/relay_slots.h"
#include "mail/status_message.h"
#include "platform/core/backend.h"
#include "platform/components/controls.h"
#include "platform/components/form.h"
#include "platform/components/server_socket.h"
#include "platform/system/string_list.h"
#include "platform/core/timer.h"
#include "watch/status_page.h"

class ITrayIcon;

enum TLinkState { lsIdle = 0, lsWaitReply = 1, lsLinkDown = 2, lsResend = 5, lsWaitClient = 20 };

struct TSendZal {
  static constexpr int kMaxData = 1003;
  std::string Tag;
  std::string Text;
  int32_t Length = 0;
  uint8_t PacketNumber = 0;
  // A client's request: its answer goes back to the client.
  bool ForClient = false;
  uint8_t Data[kMaxData] = {};
};

// Why a connection was turned away as it came.
enum TTurnAway { taNotAllowed, taTooManyClients, taTooManyFromAddress, taNoDescriptors, taKinds };

enum TTrayMessage { NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2 };
// The tray icon's callback message; the mouse event comes in LParam.
constexpr unsigned WM_TRAYNOTIFY = WM_APP + 100;
constexpr int kTrayIconId = 1006;

struct TMainFormOptions {
  // Every event-log line is also printed to standard output.
  bool ConsoleEcho = false;
  // Started with "/service": the form stays hidden, and start-up failures
  // go to the system event log too.
  bool RunAsService = false;
  // The installed service runs: this window instance opens neither the
  // serial line nor the TCP/IP server nor the mail gateway.
  bool ServiceInstanceActive = false;
};

class TMainForm : public TForm {
 public:
  explicit TMainForm(TMainFormOptions options = {});
  ~TMainForm() override;

  // Start-up and shutdown.
  void FormCreate();
  void FormClose(TCloseAction& action);
  void FormDestroy();

  // Event log.
  void LogEvent(const std::string& tag, const std::string& text);
  // The status bar shows the latest text of a pass of the message loop:
  // it is set once, at the end of the pass (a test runs the pending
  // messages before it looks).
  void ShowStatus(const std::string& tag, const std::string& text);
  void SetStatusText(const std::string& text);
  // Writes one key; a failure is reported as SettingsSaved does.
  bool WriteIniString(const std::string& section, const std::string& key, const std::string& value);
  // After a save through ini: false, and the user told once with the file
  // and the system's reason, when any of its writes failed.
  bool SettingsSaved(const TIniFile& ini);

  // Tray icon.
  bool TrayMessage(TTrayMessage message);
  int TrayIcon() const;
  std::string TrayTip();
  void WMTrayNotify(int mouseEvent);
  // The form's message map.
  void WndProc(TMessage& message);
  void UpdateMenuChecks();

  // Menu handlers.
  void ShowOnTrayClickClick();
  void ShutDownClick();
  void Zastavit1Click();
  void CaptionStopItem();
  void ShowOnClick();
  void FormResize();

  // Settings dialogs and the line viewer.
  void SuspendPolling();
  void ResumePolling();
  void CenterOverMainForm(TForm& dialog);
  void VpisuLogu1Click();
  void ListBox1DblClick();
  void Oaplikaci1Click();
  void tovn1Click();
  void StartItemClick();

  // Port selection and speed.
  void Volbasriovhoportu1Click();
  void COMBaudClick(TMenuItem& sender);
  void LanguageClick(TMenuItem& sender);
  bool ChangeBaudRate(const std::string& speed);
  void Ulo6itdosouboru1Click();

  // Request queue and polling cycle.
  bool QueueRequest(char letter, int owner = 0, const uint8_t* bytes = nullptr, int length = 0);
  void ClearRequestQueue();
  void QueueInitialRequests();
  void StorePendingRequest(char letter, const uint8_t* bytes, int length, int owner);
  std::unique_ptr<TRequestRecord> TakePendingRequest(int packetNumber);
  void TransmitPacket(const std::string& tag, const std::string& text, const uint8_t* bytes,
                      int length, bool forClient = false);
  void RetransmitLastPacket();
  void TimerTickTimer();

  // Periodic requests and the billing download.
  void TimerANTimer();
  void TimerSWTimer();
  void TimerSMSTimer();
  void TimerMSGTimer();
  void TimerURTimer();
  void TimerShortsTimer();
  void CheckAnTimeOut();
  void CheckSwTimeOut();
  void HandleBillingReply(const uint8_t* payload, int n);

  // Replies from the exchange.
  void CommPax1RxPacket(TCommPax& sender, int count, const uint8_t* data);
  void CommPax1RxChr(TCommPax& sender, uint8_t chr);
  void HandleConfigReply(uint8_t* payload, int n);
  void HandleInfoReply(uint8_t* payload, int n);
  void HandleMailboxListReply(uint8_t* payload, int n);
  void HandleStatusPollReply(const uint8_t* payload, int n);
  void HandleMailboxCountsReply(const uint8_t* payload, int n);
  void ClearMessageSlot(uint8_t slot);
  // Hands a message the exchange holds to the mail gateway; its result
  // comes back to RelayResult.
  void RelayStatusMessage(const TStatusMessage& message);
  void RelayResult(const TStatusMessage& message, int result);
  void LogRelayedMessage(const TStatusMessage& message);
  // The clearing writes of the slots done with, while the line is free.
  void SendSlotClearings();
  void StartMailGateway(const TIniFile& ini);
  TMailHooks MailHooks();

  // The serial line failed: declared failed at once, closed, and reopened
  // on a back-off by TimerReopen.
  void LineFailed(const ECommError& error);
  void TimerReopenTimer();

  // TCP/IP clients.
  void ServerSocket1Listen();
  void ServerSocket1Accept();
  void ServerSocket1GetSocket();
  void ServerSocket1ClientConnect(TCustomWinSocket& socket);
  void ServerSocket1ClientDisconnect(TCustomWinSocket& socket);
  void ServerSocket1ClientWrite(TCustomWinSocket& socket);
  void ServerSocket1ClientError(TCustomWinSocket& socket, int& errorCode);
  void ServerSocket1ClientRead(TCustomWinSocket& socket);
  void ServerSocket1ClientEndOfInput(TCustomWinSocket& socket);
  // Whether a forwarded request of the client is queued, on the line or
  // waiting for the same request's answer.
  bool ClientOwedAnswer(int handle) const;
  // Clients waiting for the answer to the same request as another's.
  const TWaitingRequests& WaitingRequests() const { return FWaitingRequests; }
  bool AnswerAnRequest(const uint8_t* request, int n, TCustomWinSocket& socket);
  bool AnswerSwRequest(const uint8_t* request, int n, TCustomWinSocket& socket);
  bool AnswerBillingRequest(const uint8_t* request, int n, TCustomWinSocket& socket);
  TCustomWinSocket* FindClientSocket(int handle);
  void ReturnClientAnswer(const TRequestRecord& request, const uint8_t* answer, int n);

  // Response cache.
  bool AnswerFromCache(const uint8_t* request, int n, TCustomWinSocket& socket);
  void StoreAnswer(const uint8_t* request, int requestLength, int answerLength,
                   const uint8_t* answer);
  void ClearCache();
  void NoteClientAnswer(uint8_t command, const uint8_t* answer, int n);
  const TResponseCache* Cache() const { return FCache.get(); }

  // Alarms to the mail gateway; a test may catch them in the sink instead.
  void SendTrap(TTrapKind kind);
  std::function<void(TTrapKind)> TrapSink;
  // Makes the mail gateway at start-up; by default it loads the library
  // beside the executable.
  std::function<std::unique_ptr<TMail602>(TMailHooks)> MakeMailGateway;
  std::unique_ptr<TMail602> FMail;

  // Desktop call control.
  void StartDesk();
  void StopDesk();
  void DESK1Click();
  void Callcentrum1Click();
  // The language texts, and whether the link is up, for the library's own
  // windows; nothing when the library does not take them.
  void TellDeskTexts();
  void TellDeskLink(bool up);
  void WMDeskCommand(TMessage& message);
  std::string TranslatePrefix(const std::string& number) const;
  // An 'A' answer while the session runs, before it is stored: clears the
  // flags the library must not see, queues 'Y' for new caller data and
  // passes the states on.
  void ForwardPortStates(uint8_t* answer, int n);
  // Thread-safe: the message reaches the message map on the main thread,
  // and is dropped if the form has gone meanwhile.
  void PostGuarded(unsigned message, intptr_t wParam, intptr_t lParam);
  // Makes the library object at session start; by default it loads the
  // library beside the executable.
  std::function<std::unique_ptr<TDESK>()> MakeDesk;
  std::unique_ptr<TDESK> FDesk;
  TStates FDeskCommand{};

  // Mail gateway and trap settings.
  void Mail6021Click();
  void LoklnTrapy1Click();

  // Watched from outside: the metrics, the status page and the health
  // check over HTTP, served while [Http] Port is set.
  THttpResponse AnswerHttp(const THttpRequest& request);
  std::string MetricsText() const;
  TStatusView StatusView() const;
  // Whether the line to the exchange works: open, and not declared failed.
  bool LinkUp() const;
  TAgentMetrics Metrics;
  const IHttpServer* HttpServer() const { return FHttp.get(); }

  std::string Text(TextNumber number) const { return FNls->GetText(number); }
  const std::string& SettingsFileName() const { return FIniFileName; }
  // Where a billing file named without a folder lives: installed, the
  // package's data folder; otherwise the executable's own folder. The same
  // for the window, the service and the dialog, wherever they were started.
  std::string DataFolder() const;
  const TRequestQueue* RequestQueue() const { return FRequestQueue.get(); }
  const TPendingRequests* PendingRequests() const { return FPendingRequests.get(); }

  // --- components ---
  std::unique_ptr<TCommPax> CommPax1;
  TServerSocket ServerSocket1;
  TTimer TimerTick{100}, TimerAN{600}, TimerMSG{11000}, TimerSMS{5000}, TimerUR{1000},
      TimerSW{600}, TimerShorts{40000};
  // Reopens a failed serial line; runs only while the line is closed.
  TTimer TimerReopen{TReopenBackoff::kFirstMs};
  // Says what was counted rather than logged line by line: dropped client
  // requests, folded repeats of a log line.
  TTimer TimerSummary{1000};
  // Writes the console lines held since the last write: a busy client
  // service logs a line or two a request, and a write costs more than the
  // request.
  TTimer TimerConsole{50};
  TListBox* ListBox1 = nullptr;
  TStatusBar* StatusBar1 = nullptr;
  TButton* Button4 = nullptr;
  TMenu* MainMenu1 = nullptr;
  TMenu* PopupMenu1 = nullptr;
  TMenuItem *ShowOnTrayClick = nullptr, *Zastavit1 = nullptr, *Ukonit1 = nullptr,
            *Ukonit2 = nullptr, *Zobrazit1 = nullptr, *Volbajazyka1 = nullptr,
            *N57600 = nullptr, *N38400 = nullptr, *N19200 = nullptr, *N9600 = nullptr,
            *DESK1 = nullptr, *Callcentrum1 = nullptr, *VpisuLogu1 = nullptr,
            *tovn1 = nullptr, *Volbasriovhoportu1 = nullptr, *Ulo6itdosouboru1 = nullptr,
            *Mail6021 = nullptr, *LoklnTrapy1 = nullptr, *StartItem = nullptr;

  // --- settings ---
  std::string FPortSettings = "COM2:19200,N,8,1";
  bool Com_In = true, Com_PureIn = true, Com_Out = false, Com_LocOut = false;
  bool TCPIP_In = true, TCPIP_Out = false, Extent = false;
  int ANTimeOut = 10, SWTimeOut = 10, URInterval = 1000, URIntervalBezDat = 3000;
  int MaxTick = 9, MaxError = 6, MaxErrorTick = 600;
  int FCacheSize = 110;
  // [Set] IPBind: the address the server listens on, empty for all;
  // [Set] IPAllow: who may connect, empty for everyone.
  std::string IPBind;
  TAddressFilter IPAllow;
  // [Set] IPMaxClients, IPMaxPerAddress: connections at most, in all and
  // from one address; [Set] IPIdleTimeout: seconds a connection may stay
  // silent. 0 = no limit.
  int IPMaxClients = 0, IPMaxPerAddress = 0, IPIdleTimeout = 0;
  // [Http] Port (0 = off), Bind and Allow of the watching pages.
  int HttpPort = 0;
  std::string HttpBind = "127.0.0.1";
  TAddressFilter HttpAllow;
  bool ReadUct = true, SendUct = false;
  std::string UctFile = "DATA.NEW";
  bool FDeskEnabled = false;
  bool FDeskActive = false;
  TStringList FPrefixes;
  bool FHideAtStart = false;
  bool FInTray = false;
  int FTrayIconState = 0;

  // When a client last asked for the port states and the short status
  // (monotonic ms).
  int64_t FAnAskedAtMs = 0, FSwAskedAtMs = 0;
  TBillingList FBillingList;
  TRelaySlots FRelaySlots;
  TLastingFailure FBillingFileFailure;
  // Client requests dropped, by why.
  TLossEpisode FQueueFullDrops, FLinkDownDrops, FQueueRestartDrops;
  TLossEpisode FTurnedAway[taKinds];
  std::string FTurnedAwayWhy[taKinds];
  TLossEpisode FIdleClosed;
  // Clients that ended their input and still await a forwarded answer.
  std::set<int> FHalfClosed;
  TWaitingRequests FWaitingRequests;

  // --- polling cycle ---
  int FLinkState = lsIdle;
  int FTickCount = 0;
  int FErrorCount = 0;
  // Waits in a row, the agent's own or clients', that ended without any
  // frame from the exchange: MaxError of them declare the line failed.
  int FSilentWaits = 0;
  bool FFrameSinceTransmit = false;
  bool FLinkFailed = false;
  TSendZal FLastSent;
  uint8_t PacketCounter = 1;
  bool TickBusy = false;

  // --- owned objects ---
  std::unique_ptr<TNLS> FNls;
  std::unique_ptr<TData> FData;

 private:
  void BuildComponents();
  void BuildMainMenu();
  void BuildPopupMenu();
  void ReadSettings(const TIniFile& ini);
  struct TBoundedKey {
    const char* Section;
    const char* Key;
    int Default, Min, Max;
    const char* Unit;
  };
  // An integer setting; one outside its range is reported and gives the default.
  int ReadBounded(const TIniFile& ini, const TBoundedKey& key);
  void ReportSettingsFileProblem(const TIniFile& ini);
  void TranslateAtStart(bool settingsFileExists);
  void TranslateMainWindow();
  void ReportMissingLanguageFile();
  void OpenServerSocket();
  void ReadClientSettings(const TIniFile& ini);
  void ReadHttpSettings(const TIniFile& ini);
  void StartHttp();
  TStatusTexts StatusTexts() const;
  // Which of the agent's own answers served a client request, or
  // caForwarded when none did.
  TClientAnswer AnswerLocally(const uint8_t* request, int n, TCustomWinSocket& socket);
  void TurnedAway(TTurnAway kind, const std::string& tag, const std::string& why);
  void FinishHalfClosedClients();
  void CloseIdleClients();
  void AllocateCache();
  void BindServerSocketEvents();
  void TransmitClientRequest(const TRequestRecord& record, const std::string& rendering);
  std::string RenderClientRequest(const uint8_t* request, int n) const;
  void ForwardClientRequest(const uint8_t* request, int n, TCustomWinSocket& socket,
                            const std::string& rendering);
  // The client request on the line, or nullptr.
  const TRequestRecord* ClientRequestOnLine() const;
  // Whether the agent's own request of this letter is on the line.
  bool OwnLetterOnLine(char letter) const;
  // Whether the same request (its bytes exactly) is queued for another
  // client or on the line, so that its answer will serve this one too.
  bool SameRequestUnderway(const uint8_t* request, int n, int owner) const;
  // Serves the waiting clients that a stored answer can serve now; one
  // whose request is no longer underway takes its place in the queue.
  void AnswerWaitingClients();
  // Answers the queued client reads that a stored answer can serve now.
  void AnswerQueuedReads();
  // Sends one answer whole; false when the client was dropped for it.
  bool SendToClient(TCustomWinSocket& socket, const uint8_t* bytes, int n);
  void LogToClient(TCustomWinSocket& socket, const std::string& text);
  // Answers from a stored port-state or short-status answer while fresh.
  bool AnswerStoredState(const uint8_t* answer, uint32_t length, int64_t storedAtMs, TextNumber text,
                         TCustomWinSocket& socket);
  // While clients read the stored port states or short status, asks the
  // exchange again before the stored answer goes stale, so that no read
  // waits for the line. Called on each read.
  void RenewStoredStatesAhead();
  void RenewAhead(char letter, TextNumber note, uint32_t length, int64_t storedAtMs, int64_t askedAtMs,
                  const TTimer& timer);
  static std::string ClientTag(const char* prefix, TCustomWinSocket& socket);
  void OpenSerialPort();
  void ReportSerialOpenFailure(const std::string& reason);
  std::string SerialFailureReason(const ECommError& error) const;
  void ScheduleReopen();
  // Closes the line and opens it with portString, which becomes current
  // either way; a failure is reported and retried on the back-off.
  bool ReopenLink(const std::string& portString);
  void ChangePort(const std::string& portString);
  // What the port dialog lists after COM 1 to COM 4, and the device paths
  // this run has used, most recent first (a few at most).
  std::vector<std::string> PortDevicesOffered() const;
  void RememberPortDevice(const std::string& portString);
  std::vector<std::string> FPortDevicesUsed;
  // Idle, the initial requests queued afresh, no time-outs counted.
  void RestartCycle();
  void QueueFromTimer(char letter, TextNumber noteText);
  void DispatchHead();
  void DispatchOwnRequest(char letter, int value);
  void DispatchSeriesBlock(char letter);
  void DispatchMailboxCounts();
  void DispatchClientRequest(TRequestRecord& record);
  void HandleReply(TRequestRecord& request, const uint8_t* payload, int n);
  void AdvanceWait();
  void NoteLineAlive();
  void NoteWaitEnded();
  bool LineSilent() const;
  // The line failed: the pause, the "!Err" line and the trap once.
  void DeclareLinkDown();
  // Client requests that will not be forwarded: each client is told by
  // the end of its connection, and each episode is said once with a count.
  void DropClientRequests(TLossEpisode& episode);
  void ClientRequestDropped(int owner, TLossEpisode& episode);
  void SayLossEpisodes(bool all);
  void TimerSummaryTimer();
  TModalResult MessageDlg(const std::string& text, const std::string& caption, TMsgDlgType type,
                          TMsgDlgButtons buttons);
  // Translates a dialog by its Tags, centres it and shows it modally.
  int ShowDialog(TForm& dialog);
  void WriteLogSwitches();

  void DialDeskNumber();
  // The language texts as the library takes them, valid during use.
  void WithDeskTexts(const std::function<void(const TDeskTextList&)>& use) const;

  void AppendLogLine(const std::string& tag, const std::string& text);
  void SayFoldedRepeats();
  void EchoToConsole(const std::string& tag, const std::string& line);
  void FlushConsole();
  void StopConsoleEcho();
  void StatusChanged();
  // What waits for the end of the loop's pass: the status text.
  void PostEndOfPass();
  void EndOfPass();

  TMainFormOptions options_;
  // What the library posts its commands through, and the codec's feed.
  TDeskWindow FDeskWindow{};
  std::unique_ptr<TDeskCodecBridge> FDeskBridge;
  bool endOfPassPosted_ = false;
  bool statusPending_ = false;
  std::string FPendingStatus;
  std::string consoleHeld_;
  TLogFold FLogFold;
  TLogTimeText FLogTimeText;
  // Cleared when the form goes, for messages posted before.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  TReopenBackoff FReopenBackoff;
  std::string FIniFileName;
  std::unique_ptr<TRequestQueue> FRequestQueue;
  std::unique_ptr<TPendingRequests> FPendingRequests;
  std::unique_ptr<TResponseCache> FCache;
  std::unique_ptr<IHttpServer> FHttp;
  // One request as read from a client: longer ones are refused.
  static constexpr int kMaxClientRequest = 500;
  uint8_t FReceiveBuffer[kMaxClientRequest] = {};
  std::unique_ptr<ITrayIcon> tray_;
  std::string trayTip_;
  bool trayTipTaken_ = false;
  // TimerTick's state while a settings dialog holds polling.
  bool FTickWasEnabled = false;
  bool created_ = false;
  bool destroyed_ = false;
};

// The one main form; set while it exists.
extern TMainForm* MainForm;

// Start-up, settings file and shutdown of the main form.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "controller/main_form.h"
#include "platform/system/utf8_text.h"
#include "platform/core/application.h"
#include "platform/system/ini_file.h"
#include "service/event_log.h"

// Set by the constructor and cleared by the destructor, but only while it still points at that
// instance.
TMainForm* MainForm = nullptr;

namespace {
// The sections the agent reads; a file with none of them is not its own.
constexpr const char* kSettingsSections[] = {"Set", "Log", "Timer", "Prefix", "M602", "Trapy"};
// The package's layout: the program and its own files, and the folder where
// what it writes lives.
constexpr const char* kPackageProgramFolder = "/opt/vesta-agent";
// DataFolder returns this only when the executable's folder equals kPackageProgramFolder exactly,
// character for character.
constexpr const char* kPackageDataFolder = "/var/opt/vesta-agent";
}  // namespace

// Only wires events here: the serial line, timers, tray and messages are bound to member handlers,
// but no port, socket or data object is opened until FormCreate runs. The serial object opens its
// device through the application backend's OpenSerial.
TMainForm::TMainForm(TMainFormOptions options) : TForm("MainForm"), options_(options) {
  IsMainForm = true;
  MainForm = this;
  BuildComponents();
  CommPax1 = std::make_unique<TCommPax>([](const std::string& path, int& error) {
    return Application->Backend().OpenSerial(path, error);
  });
  // This name holds only until OpenSerialPort applies the [Set] Port string. If Set refuses that
  // string, no port is opened at all.
  CommPax1->SetDeviceName("Com2");
  CommPax1->MaxPacketSize = 512;
  CommPax1->OnRxPacket = [this](TCommPax& s, int count, const uint8_t* data) {
    CommPax1RxPacket(s, count, data);
  };
  CommPax1->OnRxChr = [this](TCommPax& s, uint8_t chr) { CommPax1RxChr(s, chr); };
  // A line error goes to LineFailed, while a CRC error is only counted in the metrics.
  CommPax1->OnError = [this](TComm&, const ECommError& e) { LineFailed(e); };
  CommPax1->OnCrcError = [this] { ++Metrics.CrcErrors; };
  TimerTick.OnTimer = [this] { TimerTickTimer(); };
  TimerAN.OnTimer = [this] { TimerANTimer(); };
  TimerSW.OnTimer = [this] { TimerSWTimer(); };
  TimerSMS.OnTimer = [this] { TimerSMSTimer(); };
  TimerMSG.OnTimer = [this] { TimerMSGTimer(); };
  TimerUR.OnTimer = [this] { TimerURTimer(); };
  TimerShorts.OnTimer = [this] { TimerShortsTimer(); };
  TimerReopen.OnTimer = [this] { TimerReopenTimer(); };
  TimerSummary.OnTimer = [this] { TimerSummaryTimer(); };
  // One-shot: the timer switches itself off before flushing, so each enable gives exactly one
  // flush.
  TimerConsole.OnTimer = [this] {
    TimerConsole.SetEnabled(false);
    FlushConsole();
  };
  // Language texts are looked up from the executable's own folder.
  FNls = std::make_unique<TNLS>(ExtractFileDir(Application->ExeName));
  tray_ = Application->Backend().CreateTrayIcon();
  OnMessage = [this](TMessage& message) { WndProc(message); };
  BindServerSocketEvents();
  // The tray callback does not act directly. It posts WM_TRAYNOTIFY, which the OnMessage handler
  // set above routes to WndProc and from there to WMTrayNotify.
  tray_->OnNotify = [this](int mouseEvent) { PostMessage(WM_TRAYNOTIFY, kTrayIconId, mouseEvent); };
  // Without a window a message box is told to the event log.
  Application->OnUnshownMessage = [this](const std::string& tag, const std::string& text) {
    LogEvent(tag, text);
  };
}

// FormDestroy guards itself with created_ and destroyed_, so it does nothing here if FormCreate
// never ran or if it already ran once. Application may already be gone, hence the check.
TMainForm::~TMainForm() {
  *alive_ = false;
  FormDestroy();
  if (Application) Application->OnUnshownMessage = nullptr;
  if (MainForm == this) MainForm = nullptr;
}

// The bounds are inclusive. A value outside them is logged and replaced by the default. For
// example, [Timer] Interval=0 with range 1…60000 logs the error and returns 100. A value that is
// not a number is reported through ini.OnNotANumber instead.
int TMainForm::ReadBounded(const TIniFile& ini, const TBoundedKey& key) {
  const int value = ini.ReadInteger(key.Section, key.Key, key.Default);
  if (value >= key.Min && value <= key.Max) return value;
  LogEvent("!Err", "Settings file: [" + std::string(key.Section) + "] " + key.Key + "=" +
                       std::to_string(value) + " is out of range " + std::to_string(key.Min) +
                       "…" + std::to_string(key.Max) + key.Unit + "; the default " +
                       std::to_string(key.Default) + " is used");
  return key.Default;
}

// Must run after FormCreate hooks OnNotANumber, so that a malformed number is logged. Boolean and
// string keys are taken as they are, without range checks; kHourMs is one hour in milliseconds.
void TMainForm::ReadSettings(const TIniFile& ini) {
  constexpr int kHourMs = 3600000;
  auto read = [&](const char* section, const char* key, int def, int min, int max, const char* unit) {
    return ReadBounded(ini, {section, key, def, min, max, unit});
  };
  FPortSettings = ini.ReadString("Set", "Port", "COM2:19200,N,8,1");
  ServerSocket1.Port = read("Set", "IPPort", 1234, 0, 65535, "");
  Com_In = ini.ReadBool("Log", "Com_In", true);
  Com_PureIn = ini.ReadBool("Log", "Com_PureIn", true);
  Com_Out = ini.ReadBool("Log", "Com_Out", false);
  Com_LocOut = ini.ReadBool("Log", "Com_LocOut", false);
  TCPIP_In = ini.ReadBool("Log", "TCP/IP_In", true);
  TCPIP_Out = ini.ReadBool("Log", "TCP/IP_Out", false);
  Extent = ini.ReadBool("Log", "Extent", false);
  TimerTick.SetInterval(read("Timer", "Interval", 100, 1, 60000, " ms"));
  TimerAN.SetInterval(read("Timer", "ANInterval", 600, 1, kHourMs, " ms"));
  ANTimeOut = read("Timer", "ANTimeOut", 10, 1, 86400, " s");
  TimerSMS.SetInterval(read("Timer", "TrapInterval", 5000, 1, kHourMs, " ms"));
  TimerMSG.SetInterval(read("Timer", "MSGInterval", 11000, 1, kHourMs, " ms"));
  // URInterval is kept in a field as well as given to TimerUR. URIntervalBezDat is only stored
  // here.
  URInterval = read("Timer", "URInterval", 1000, 1, kHourMs, " ms");
  TimerUR.SetInterval(URInterval);
  URIntervalBezDat = read("Timer", "URIntervalBezDat", 3000, 1, kHourMs, " ms");
  TimerSW.SetInterval(read("Timer", "SWInterval", 600, 1, kHourMs, " ms"));
  SWTimeOut = read("Timer", "SWTimeOut", 10, 1, 86400, " s");
  TimerShorts.SetInterval(read("Timer", "Shorts", 40000, 1, 24 * kHourMs, " ms"));
  // CommPax1RxChr sets FTickCount to this value when the exchange sends its refusal byte 0xE0.
  MaxTick = read("Timer", "MaxTick", 9, 1, 6000, " ticks");
  MaxError = read("Timer", "MaxError", 6, 1, 10000, "");
  MaxErrorTick = read("Timer", "MaxErrorTick", 600, 1, 864000, " ticks");
  // Zero is allowed and turns caching off: CommPax1RxPacket stores an answer only when FCacheSize
  // is not zero.
  FCacheSize = read("Set", "MaxCache", 110, 0, 100000, " entries");
  ReadUct = ini.ReadBool("Set", "ReadUct", true);
  SendUct = ini.ReadBool("Set", "SendUct", false);
  UctFile = ini.ReadString("Set", "UctFile", "DATA.NEW");
  // Only read here; FormCreate calls StartDesk when it is true.
  FDeskEnabled = ini.ReadBool("Set", "DESK", false);
  ini.ReadSectionValues("Prefix", FPrefixes);
  ReadClientSettings(ini);
  ReadHttpSettings(ini);
}

void TMainForm::ReadClientSettings(const TIniFile& ini) {
  IPBind = ini.ReadString("Set", "IPBind", "");
  // Listening everywhere instead would open what the operator meant to
  // close: the server then fails to open and says why.
  if (!IPBind.empty() && !IsIpAddress(IPBind))
    LogEvent("!Err", "[Set] IPBind=" + EchoedText(IPBind) + " is not an IP address");
  ServerSocket1.BindAddress = IPBind;
  // SetList returns the entries it rejected. Each one is logged, and the valid entries still take
  // effect.
  for (const auto& bad : IPAllow.SetList(ini.ReadString("Set", "IPAllow", "")))
    LogEvent("!Err", "[Set] IPAllow: \"" + EchoedText(bad) + "\" is not an address or network; left out");
  IPMaxClients = ReadBounded(ini, {"Set", "IPMaxClients", 0, 0, 1000000, " connections"});
  IPMaxPerAddress = ReadBounded(ini, {"Set", "IPMaxPerAddress", 0, 0, 1000000, " connections"});
  // The upper bound, 7 × 86400 s, is one week. The default 0 disables idle closing, since
  // CloseIdleClients returns at once when IPIdleTimeout is 0 or less.
  IPIdleTimeout = ReadBounded(ini, {"Set", "IPIdleTimeout", 0, 0, 7 * 86400, " s"});
}

// Checks the file in a fixed order: a read error, then a missing file (silent, because defaults
// are intended), then none of the six known sections, then no [Set]. For example, a file holding
// only [Log] gets "has no section [Set]". A problem goes to the log and stderr, and to the event
// log when running as a service.
void TMainForm::ReportSettingsFileProblem(const TIniFile& ini) {
  std::string problem;
  if (int error = ini.LoadError(); error != 0) {
    problem = "cannot be read (" + std::string(std::strerror(error)) + ")";
  } else if (!ini.Exists()) {
    return;  // no file: all defaults, as intended
  } else if (!std::ranges::any_of(kSettingsSections, [&](const char* s) { return ini.SectionExists(s); })) {
    problem = "holds none of the sections [Set], [Log], [Timer], [Prefix], [M602], [Trapy]";
  } else if (!ini.SectionExists("Set")) {
    problem = "has no section [Set]";
  } else {
    return;
  }
  const std::string line = "Settings file " + FIniFileName + " " + problem + ": defaults are used";
  LogEvent("!Err", line);
  std::fprintf(stderr, "vesta-agent: %s\n", line.c_str());
  if (options_.RunAsService) ReportToEventLog(line, TEventType::Error);
}

// The order matters. Settings are read before the socket and serial port open, and TimerTick
// starts only at the end. HandleReply returns while FData is null, so a reply arriving before
// FData exists is ignored. The watching instance skips the socket, port, queues, cache and HTTP,
// yet still builds FData, the mail gateway and the desk, and starts the timers.
void TMainForm::FormCreate() {
  created_ = true;
  // Start time and last link change begin equal.
  Metrics.StartedAt = Metrics.LinkChangedAt = Application->Now();
  LogEvent("----", "Start Vesta Agent ----");
  if (options_.RunAsService) ReportToEventLog("Start", TEventType::Information);
  // Only an exact "/hide" parameter matches; the comparison is case-sensitive.
  for (const auto& param : Application->Params())
    if (param == "/hide") FHideAtStart = true;
  if (!FHideAtStart && !options_.RunAsService) Show();

  // The settings file sits beside the executable, with the extension replaced by .INI.
  FIniFileName = ChangeFileExt(Application->ExeName, ".INI");
  TIniFile ini(FIniFileName);
  FNls->FLanguage = ini.ReadString("Set", "Lang", "Eng");
  TranslateAtStart(ini.FileExists());
  ReportSettingsFileProblem(ini);
  // Hooked after Lang is read and before ReadSettings, so every numeric key read there reports a
  // malformed value.
  ini.OnNotANumber = [this](const std::string& section, const std::string& key,
                            const std::string& value, int defaultValue) {
    LogEvent("!Err", "Settings file: [" + section + "] " + key + "=" + EchoedText(value) +
                         " is not a valid number; the default " + std::to_string(defaultValue) +
                         " is used");
  };
  ReadSettings(ini);

  if (options_.ServiceInstanceActive) {
    // The running service holds the line and the TCP port: this instance
    // only watches.
    LogEvent("----", "NT Service -----------");
  } else {
    OpenServerSocket();
    OpenSerialPort();
    // These exist only in the instance that owns the line, which is why FormDestroy checks
    // FPendingRequests before using it.
    FPendingRequests = std::make_unique<TPendingRequests>();
    FRequestQueue = std::make_unique<TRequestQueue>();
    // Requests the queue drops for a client are counted in FQueueFullDrops. SayLossEpisodes
    // reports that count as "queue full".
    FRequestQueue->OnClientDropped = [this](int owner) { ClientRequestDropped(owner, FQueueFullDrops); };
    QueueInitialRequests();
    AllocateCache();
    StartHttp();
  }

  // The data object gets its clocks, cache clearing, a restart of TimerShorts (off, then on) and
  // text lookup as hooks, not direct access to the form.
  FData = std::make_unique<TData>(TDataHooks{
      [] { return Application->Now(); }, [] { return Application->MonotonicMs(); },
      [this] { ClearCache(); },
      [this] {
        TimerShorts.SetEnabled(false);
        TimerShorts.SetEnabled(true);
      },
      [this](int n) { return FNls->GetText(n); }});

  // The mail gateway reads its settings from the same open file.
  StartMailGateway(ini);
  if (FDeskEnabled) StartDesk();

  TimerTick.SetEnabled(true);
  TimerSummary.SetEnabled(true);
  // Menu checks follow every change of active form, and are set once now.
  Application->OnActiveFormChange = [this] { UpdateMenuChecks(); };
  UpdateMenuChecks();
}

// A failure does not stop start-up. It shows in the status bar, is logged with the port number,
// and goes to the event log as a service; nothing retries here.
void TMainForm::OpenServerSocket() {
  try {
    ServerSocket1.Open();
    LogEvent("-OK-", Text(txServerOpened));
  } catch (const ESocketError& e) {
    std::string status = Text(txServerErrorStatus) + e.what();
    SetStatusText(status);
    LogEvent("!Err", Text(txServerFailed) + " (port " + std::to_string(ServerSocket1.Port) + ": " + e.what() + ")");
    if (options_.RunAsService) ReportToEventLog(status, TEventType::Error);
  }
}

// A settings string that Set refuses is reported and no reopen is scheduled. A failed Open is
// reported and ScheduleReopen is called.
void TMainForm::OpenSerialPort() {
  std::string refusal;
  // The port is closed at start-up, so Set applies the whole string. One it
  // refuses opens nothing: the device named before could be another line.
  if (!CommPax1->Set(FPortSettings, &refusal)) {
    ReportSerialOpenFailure("[Set] Port: " + refusal + "; no port is opened");
    return;
  }
  try {
    CommPax1->Open();
    LogEvent("-OK-", Text(txSerialOpened) + FPortSettings);
  } catch (const ECommError& e) {
    ReportSerialOpenFailure(SerialFailureReason(e));
    ScheduleReopen();
  }
}

void TMainForm::ReportSerialOpenFailure(const std::string& reason) {
  std::string status = Text(txSerialFailed) + EchoedText(FPortSettings) + " (" + reason + ")";
  SetStatusText(status);
  LogEvent("!Err", status);
  if (options_.RunAsService) ReportToEventLog(status, TEventType::Error);
}

// caFree lets the form be freed, and the destructor then runs FormDestroy.
void TMainForm::FormClose(TCloseAction& action) {
  if (FMail) FMail->StopMailAction();
  TimerTick.SetEnabled(false);
  action = caFree;
}

// Runs at most once. HTTP stops first. The final mailbox counts are sent while the serial line is
// still open, since it is closed further down. Loss summaries are said while the log list still
// exists, and FData and the cache go last, after mail and desk.
void TMainForm::FormDestroy() {
  if (destroyed_ || !created_) return;
  destroyed_ = true;
  // No page is asked for while the agent is taken apart.
  FHttp.reset();
  Application->OnActiveFormChange = nullptr;
  if (FData) {
    // Counts are cleared before encoding, so the exchange is sent zeroed counts.
    FData->ClearMailboxCounts();
    uint8_t payload[kCodecBufferSize];
    int length = FData->MailboxCountsData(payload);
    try {
      TransmitPacket(">COM", Text(txFinalMailboxCounts), payload, length);
    } catch (const ECommError&) {
      // A dead line: the exchange cannot be told, the rest of the shutdown
      // still runs.
    }
  }
  TrayMessage(NIM_DELETE);
  for (TTimer* t : {&TimerTick, &TimerAN, &TimerSMS, &TimerMSG, &TimerSW, &TimerReopen, &TimerSummary,
                    &TimerConsole})
    t->SetEnabled(false);
  SayFoldedRepeats();
  // true takes every pending count, due or not, so nothing counted is lost at shutdown.
  SayLossEpisodes(true);
  if (FPendingRequests) FPendingRequests->Clear();
  FPendingRequests.reset();
  FRequestQueue.reset();
  // Closed only when enabled; a port that never opened is left alone.
  if (CommPax1->Enabled()) CommPax1->Close();
  ListBox1->Clear();
  if (ServerSocket1.Active()) ServerSocket1.Close();
  if (FMail) FMail->ShutdownMailGateway();
  FMail.reset();
  if (FDeskEnabled) StopDesk();
  FData.reset();
  FCache.reset();
  FlushConsole();
}

TModalResult TMainForm::MessageDlg(const std::string& text, const std::string& caption,
                                   TMsgDlgType type, TMsgDlgButtons buttons) {
  return Application->MessageBox(text, caption, type, buttons);
}

// With the executable at /opt/vesta-agent/vesta-agent this gives /var/opt/vesta-agent. With the
// executable in /usr/local/bin it gives /usr/local/bin.
std::string TMainForm::DataFolder() const {
  const std::string programFolder = ExtractFileDir(Application->ExeName);
  return programFolder == kPackageProgramFolder ? kPackageDataFolder : programFolder;
}

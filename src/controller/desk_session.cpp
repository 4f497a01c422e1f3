// The desktop call-control session: starting and stopping the library,
// feeding it port states, and turning the operator's commands into '#'
// requests to the exchange.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "controller/main_form.h"
#include "platform/core/application.h"

namespace {
// Log texts of the command codes; code 4 (dialling) logs the number.
constexpr const char* kCommandTexts[] = {
    "Message SPEAKER (ON/OFF)", "Message MIC (ON/OFF)", "Message VOLUME UP",
    "Message VOLUME DOWN",      "Message VOL ",         "Message z FRONTy",
    "Message SHORT",            "Message TRF",          "Message z HOLDu",
    "Message PARK (ON/OFF)"};
// Index into kCommandTexts of "Message VOL ", the text the dialled number is appended to in the
// log.
constexpr int kDialCode = 4;
// Characters of the number per dial request; DialDeskNumber clears exactly this many bytes of Data
// before copying each piece.
constexpr size_t kDialPiece = 8;
// Port-state answers begin with three header bytes, followed by one four-byte record per port.
constexpr int kStateHeader = 3;
constexpr uint8_t kStateTalking = 2, kStateRinging = 8;

// The library may call this from any thread while the session runs.
void PostToMainForm(void* window, unsigned message, intptr_t wParam, intptr_t lParam) {
  // window is the form pointer placed in FDeskWindow by StartDesk, so the cast holds only for
  // callbacks set up there.
  static_cast<TMainForm*>(window)->PostGuarded(message, wParam, lParam);
}
}  // namespace

void TMainForm::PostGuarded(unsigned message, intptr_t wParam, intptr_t lParam) {
  // The copied alive_ handle is checked when the task runs, so a message posted after the form is
  // gone is dropped instead of reaching it.
  Application->Backend().Post([this, alive = alive_, message, wParam, lParam] {
    if (*alive) SendMessage(message, wParam, lParam);
  });
}

void TMainForm::StartDesk() {
  // MakeDesk, when set, supplies the desk object in place of a default-constructed TDESK.
  FDesk = MakeDesk ? MakeDesk() : std::make_unique<TDESK>();
  FDeskActive = FDesk->Ready();
  if (!FDeskActive) {
    LogEvent("DESK", "Error");
    // When the load error text is empty, the library name is logged instead.
    LogEvent("!Err", "DESK: " + (FDesk->LoadError().empty() ? std::string(DESKSRVR_LIBRARY_NAME)
                                                             : FDesk->LoadError()));
    return;
  }
  LogEvent("DESK", "Start");
  // Kept in a member so the pointer handed to DESK_Init stays valid until StopDesk.
  FDeskWindow = TDeskWindow{&PostToMainForm, this};
  FDesk->DESK_Init(&FDeskWindow, DESK_COMMAND_MESSAGE);
  LogEvent("DESK", "Init");
  TellDeskTexts();
  // Failed: declared so and not yet answered again (the pause included).
  if (FLinkFailed || FLinkState == lsLinkDown) TellDeskLink(false);
  if (FData) {
    FDeskBridge = std::make_unique<TDeskCodecBridge>(*FDesk);
    FData->SetDesk(FDeskBridge.get());
    // Block index reset so the 'p' series queued below starts from the first block.
    FData->FBlockIndex = 0;
  }
  QueueInitialRequests();
  QueueRequest('p');
}

void TMainForm::StopDesk() {
  // DESK_DeInit runs only if Ready succeeded; the data side is detached before the bridge is
  // destroyed so it never holds a freed bridge.
  if (FDeskActive) FDesk->DESK_DeInit();
  if (FData) FData->SetDesk(nullptr);
  FDeskBridge.reset();
  FDesk.reset();
  FDeskActive = false;
  LogEvent("DESK", "Stop");
}

void TMainForm::DESK1Click() {
  // The new setting is saved as "1" or "0" even when StartDesk failed to load the library.
  FDeskEnabled = !FDeskEnabled;
  if (FDeskEnabled) StartDesk();
  else StopDesk();
  UpdateMenuChecks();
  WriteIniString("Set", "DESK", FDeskEnabled ? "1" : "0");
}

void TMainForm::Callcentrum1Click() {
  if (!FDeskActive) return;
  // The rectangle's four fields carry left, top, width and height.
  const TRect rect{Left, Top, Width, Height};
  WithDeskTexts([&](const TDeskTextList& texts) { FDesk->DESK_Users(rect, &texts); });
}

void TMainForm::WithDeskTexts(const std::function<void(const TDeskTextList&)>& use) const {
  // The pointers borrow from the language texts and this local vector, so the list is valid only
  // inside use.
  std::vector<const char*> lines;
  for (const auto& line : FNls->Texts().Lines) lines.push_back(line.c_str());
  use(TDeskTextList{static_cast<int32_t>(lines.size()), lines.data()});
}

void TMainForm::TellDeskTexts() {
  if (FDeskActive && FDesk->DESK_PutTexts)
    WithDeskTexts([&](const TDeskTextList& texts) { FDesk->DESK_PutTexts(&texts); });
}

void TMainForm::TellDeskLink(bool up) {
  if (FDeskActive && FDesk->DESK_PutLink) FDesk->DESK_PutLink(up ? 1 : 0);
}

void TMainForm::WMDeskCommand(TMessage& message) {
  if (!FDeskActive || !FData) return;
  // The command lands in FDeskCommand, which DialDeskNumber then reads.
  FDesk->DESK_GetCommand(static_cast<int>(message.LParam), &FDeskCommand);
  const int code = FDeskCommand.Command;
  if (code == kDialCode) {
    DialDeskNumber();
  } else if (code < static_cast<int>(std::size(kCommandTexts))) {
    LogEvent("DESK", kCommandTexts[code]);
    QueueRequest('#', FData->AddCommCommand(FDeskCommand));
  }
}

void TMainForm::DialDeskNumber() {
  const char* data = reinterpret_cast<const char*>(FDeskCommand.Data);
  // strnlen bounds the read by Data's size, so a number filling the field without a terminator
  // still stops there.
  std::string number(data, strnlen(data, sizeof FDeskCommand.Data));
  if (number.empty()) return;
  number = TranslatePrefix(number);
  LogEvent("DESK", kCommandTexts[kDialCode] + number);
  // The exchange takes eight digits a request: one '#' per piece, in order.
  for (size_t at = 0; at < number.size(); at += kDialPiece) {
    const std::string piece = number.substr(at, kDialPiece);
    std::memset(FDeskCommand.Data, 0, kDialPiece);
    std::memcpy(FDeskCommand.Data, piece.data(), piece.size());
    QueueRequest('#', FData->AddCommCommand(FDeskCommand));
  }
}

std::string TMainForm::TranslatePrefix(const std::string& number) const {
  for (const auto& line : FPrefixes.Lines) {
    const std::string name = TStringList::NameOf(line);
    // The first line whose name begins the number wins, in FPrefixes order: with name "9" and
    // value "00", "9123" becomes "00123".
    if (number.compare(0, name.size(), name) == 0)
      return TStringList::ValueOf(line) + number.substr(name.size());
  }
  return number;
}

void TMainForm::ForwardPortStates(uint8_t* answer, int n) {
  const uint32_t storedLength = FData->FAnData.Length();
  if (storedLength <= kStateHeader) return;
  // Counted from the answer before; records the new answer lacks are
  // neither compared nor passed on (reading them would overrun it).
  const int stored = static_cast<int>(storedLength - kStateHeader) / 4;
  // Example: n = 15 gives (15 - 3) / 4 = 3 records; against a stored 23-byte answer (5 records)
  // count is 3.
  const int present = n > kStateHeader ? (n - kStateHeader) / 4 : 0;
  const int count = std::min(stored, present);
  const uint8_t* previous = FData->FAnData.Data() + kStateHeader;
  uint8_t* states = answer + kStateHeader;
  for (int i = 0; i < count; ++i) {
    uint8_t* now = states + 4 * i;
    const uint8_t* before = previous + 4 * i;
    // Edits the caller's answer in place, before the CLIP comparison, clearing the flag byte of
    // ports neither talking nor ringing.
    if (now[0] != kStateTalking && now[0] != kStateRinging) now[3] = 0;
    const bool clipRose = !(before[3] & DESK_FLAG_CLIP) && (now[3] & DESK_FLAG_CLIP);
    // Queues a 'Y' for port i only on the answer where CLIP first appears while the port rings.
    if (now[0] == kStateRinging && clipRose) QueueRequest('Y', i);
  }
  // The edited records are passed straight from the answer buffer, read as count TStavLinek
  // entries.
  if (count > 0) FDesk->DESK_PutStates(count, reinterpret_cast<const TStavLinek*>(states));
}

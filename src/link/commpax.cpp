/*
 * Adds framing on top of TComm. Set parses a "device:mode" port string into the device name and
 * the line settings. Input events read up to kMaxReadPerEvent bytes and feed them one at a time to
 * receiver_, whose packet, stray-byte and CRC callbacks are forwarded to this class's own
 * handlers. Outgoing packets are framed by WriteFrame and written byte by byte through WriteChar.
 */
#include "link/commpax.h"

#include <algorithm>

#include "link/mode_string.h"

namespace {

// The rates the link offers; others named by a port string are ignored.
constexpr int kLinkBaudRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                  19200, 38400, 56000, 57600, 115200, 128000, 256000};

bool IsLinkBaudRate(int rate) {
  return std::find(std::begin(kLinkBaudRates), std::end(kLinkBaudRates), rate) != std::end(kLinkBaudRates);
}

}  // namespace

TCommPax::TCommPax(SerialOpener opener) : TComm(std::move(opener)) {
  OnRxChar = [this](TComm& sender, int count) { RxChar(sender, count); };
  receiver_.OnPacket = [this](int count, const uint8_t* data) {
    if (OnRxPacket) OnRxPacket(*this, count, data);
  };
  receiver_.OnStray = [this](uint8_t b) { HandleStray(b); };
  receiver_.OnCrcError = [this] {
    if (OnCrcError) OnCrcError();
  };
}

void TCommPax::WritePacket(uint8_t number, const uint8_t* data, int count) {
  // WriteFrame calls back once per byte and says whether that byte needs escaping.
  WriteFrame(number, data, count, [this](uint8_t chr, bool escape) { WriteChar(chr, escape); });
}

void TCommPax::WriteChar(uint8_t chr, bool escape) {
  Write(&chr, 1);  // -1 (time-out) abandons just this byte
  // An escaped mark byte goes out twice; a time-out on either write drops only that copy.
  if (escape && chr == kFrameMark) Write(&chr, 1);
}

bool TCommPax::Set(const std::string& settings, std::string* why) {
  std::string refusal;
  const size_t colon = settings.find(':');
  if (colon == std::string::npos) {
    // "COM2" alone is refused here, and ":9600" in the next branch.
    refusal = "no \":\" between the device and the line settings";
  } else if (colon == 0) {
    refusal = "no device before the \":\"";
  } else {
    // The device name is set before the mode is parsed, so a refused mode still leaves the new
    // name; this raises kPortOpen while open.
    SetDeviceName(settings.substr(0, colon));
    if (const auto mode = ParseModeString(std::string_view(settings).substr(colon + 1), &refusal)) {
      ApplyMode(*mode);
      return true;
    }
    refusal = "line settings: " + refusal;
  }
  if (why) *why = refusal;
  return false;
}

void TCommPax::ApplyMode(const ModeSettings& mode) {
  // Unknown rates, data bits outside 4..8 and Space parity are skipped, so the current value
  // stays, but flow control is always replaced.
  if (mode.BaudRate && IsLinkBaudRate(*mode.BaudRate)) SetBaudRate(*mode.BaudRate);
  if (mode.DataBits && *mode.DataBits >= 4 && *mode.DataBits <= 8) SetDatabits(*mode.DataBits);
  if (mode.StopBits) SetStopbits(*mode.StopBits);
  if (mode.Parity && *mode.Parity != TParity::Space) SetParity(*mode.Parity);
  SetFlowControl(mode.XonXoff, mode.RtsCts);
}

void TCommPax::RxChar(TComm&, int count) {
  if (!Enabled() || count <= 0) return;
  const int n = Read(readBuffer_, std::min(count, kMaxReadPerEvent));
  // MaxPacketSize is copied on each event, so a change takes effect with the next batch.
  receiver_.MaxPacketSize = MaxPacketSize;
  // A handler may close the port mid-batch; the bytes still in the buffer are then dropped.
  for (int i = 0; i < n && Enabled(); ++i) receiver_.Process(readBuffer_[i]);
}

// A byte outside a frame means the exchange lost track of us: drop what we
// still queue for it before the byte is reported.
void TCommPax::HandleStray(uint8_t b) {
  PurgeTransmit();
  if (OnRxChr) OnRxChr(*this, b);
}

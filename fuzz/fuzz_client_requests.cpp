// What TCP/IP clients send, through the agent's real request intake: one
// small agent on the virtual backend, built once, with virtual clients
// connected and a stand-in exchange at the far end of its serial line.
// Input: records of [op, length, bytes]. Op bits 0-1: a client sends the
// bytes as one read; the exchange answers the newest frame with the bytes
// as its answer; time passes (length x 10 ms, no bytes); a client
// reconnects (no bytes). Bits 2-3: which client (for an answer, 3 answers
// under the wrong packet number). Bits 6-7 add 256 each to the length.
// Properties: nothing crashes; no frame on the serial line carries more
// than 512 payload bytes; the request queue, the pending requests, the
// response cache and the event log stay within their bounds.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controller/main_form.h"
#include "fuzz_check.h"
#include "fuzz_temp_file.h"
#include "link/packet_frame.h"
#include "platform/core/application.h"
#include "platform/virtual/virtual_backend.h"

namespace {

constexpr int kClients = 4;
constexpr int kServerPort = 1234;
constexpr int kMaxLinePayload = TRequestRecord::kMaxData;
constexpr int kMaxPending = 256;
constexpr int kMaxLogLines = 500;
constexpr int kMsPerStep = 10;

enum Op { kSend = 0, kAnswer = 1, kWait = 2, kReconnect = 3 };

// The frames the agent wrote, as the exchange end reads them.
class ExchangeEnd {
 public:
  explicit ExchangeEnd(VirtualSerialLine& line) : line_(line) {
    receiver_.MaxPacketSize = FrameReceiver::kMaxPacketSizeLimit;
    receiver_.OnPacket = [this](int count, const uint8_t* data) {
      FUZZ_CHECK(count - 1 <= kMaxLinePayload);
      newest_ = data[0];
      owed_ = true;
    };
  }

  void Collect() {
    for (uint8_t b : line_.TakeTransmitted()) receiver_.Process(b);
    line_.ForgetWriteCalls();
  }

  // Answers the newest frame not answered yet, if any.
  bool Answer(const std::vector<uint8_t>& payload, bool wrongNumber) {
    if (!owed_) return false;
    owed_ = false;
    const uint8_t number = static_cast<uint8_t>(newest_ + (wrongNumber ? 1 : 0));
    const std::vector<uint8_t> answer = payload.empty() ? std::vector<uint8_t>{0} : payload;
    line_.DeliverToAgent(EncodeFrame(number, answer.data(), static_cast<int>(answer.size())));
    return true;
  }

  void Forget() { owed_ = false; }

 private:
  VirtualSerialLine& line_;
  FrameReceiver receiver_;
  uint8_t newest_ = 0;
  bool owed_ = false;
};

class FuzzAgent {
 public:
  FuzzAgent() {
    const std::string exe = (FuzzFolder() / "vesta-agent").string();
    // Clients' billing requests are answered from the recent list; the
    // agent fetches no records, so nothing is appended to a file.
    WriteBytes(FuzzFolder() / "vesta-agent.INI", "[Set]\r\nReadUct=0\r\nSendUct=1\r\n");
    line_ = &backend_.SerialLine("/dev/ttyS1");
    exchange_ = std::make_unique<ExchangeEnd>(*line_);
    app_ = std::make_unique<TApplication>(backend_, std::vector<std::string>{exe});
    app_->ExeName = exe;
    app_->Headless = true;
    form_ = std::make_unique<TMainForm>();
    form_->FormCreate();
    // The settings are read at start only: the folder goes now, so that a
    // finding, which ends the run without exit handlers, leaves nothing.
    std::filesystem::remove_all(FuzzFolder());
    form_->ReadUct = true;
    for (const char* record : {"r0", "r1", "r2"}) form_->FBillingList.Add(record);
    for (auto& client : clients_) client = Connect();
  }

  // What an input left behind goes, so the next starts from an idle link;
  // and what it allocated is freed within the input, so that libFuzzer
  // sees no leak to look for.
  void Reset() {
    Settle();
    form_->ClearRequestQueue();
    for (int number = 0; number < 256; ++number) form_->TakePendingRequest(number);
    form_->ClearCache();
    form_->FLinkState = lsIdle;
    form_->FTickCount = 0;
    form_->FErrorCount = 0;
    exchange_->Forget();
  }

  void Step(int op, int client, const std::vector<uint8_t>& bytes, int length) {
    switch (op) {
      case kSend: Send(client, bytes); break;
      case kAnswer: exchange_->Answer(bytes, client == kClients - 1); break;
      case kWait: backend_.AdvanceMs(static_cast<int64_t>(length) * kMsPerStep); break;
      case kReconnect: Reconnect(client); break;
    }
    Settle();
    CheckBounds();
  }

 private:
  std::shared_ptr<VirtualClient> Connect() {
    auto client = backend_.Network().Connect(kServerPort);
    FUZZ_CHECK(client != nullptr);
    backend_.RunPending();
    return client;
  }

  void Send(int index, const std::vector<uint8_t>& bytes) {
    if (!clients_[index]->Connected()) clients_[index] = Connect();
    clients_[index]->Send(bytes);
  }

  void Reconnect(int index) {
    clients_[index]->Disconnect();
    backend_.RunPending();
    clients_[index] = Connect();
  }

  // Runs what the step set going and takes what the agent wrote and sent.
  void Settle() {
    backend_.RunPending();
    exchange_->Collect();
    for (auto& client : clients_) client->TakeReceived();
  }

  void CheckBounds() const {
    FUZZ_CHECK(form_->RequestQueue()->Count() <= TRequestQueue::kMaxEntries);
    FUZZ_CHECK(form_->PendingRequests()->Count() <= kMaxPending);
    if (const TResponseCache* cache = form_->Cache())
      FUZZ_CHECK(cache->Count() <= cache->Size() && cache->Size() == form_->FCacheSize);
    FUZZ_CHECK(form_->ListBox1->Count() <= kMaxLogLines);
  }

  VirtualBackend backend_;
  VirtualSerialLine* line_ = nullptr;
  std::unique_ptr<ExchangeEnd> exchange_;
  std::unique_ptr<TApplication> app_;
  std::unique_ptr<TMainForm> form_;
  std::array<std::shared_ptr<VirtualClient>, kClients> clients_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: the agent lives for the whole run.
  static FuzzAgent* agent = new FuzzAgent;
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t op = data[at];
    const int length = data[at + 1] + 256 * (op >> 6);
    at += 2;
    std::vector<uint8_t> bytes;
    if (op % 4 == kSend || op % 4 == kAnswer) {
      const size_t taken = std::min<size_t>(static_cast<size_t>(length), size - at);
      bytes.assign(data + at, data + at + taken);
      at += taken;
    }
    agent->Step(op % 4, (op >> 2) % kClients, bytes, length);
  }
  agent->Reset();
  return 0;
}

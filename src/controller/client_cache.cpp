// The main form's side of the response cache: allocating it, answering
// clients from it, keeping the exchange's answers in it, emptying it.
#include <new>

#include "controller/main_form.h"
#include "platform/core/application.h"

namespace {
// More entries would only slow the lookup; the ring is scanned linearly.
constexpr int kMaxCacheEntries = 10000;
}  // namespace

// Out-of-range sizes are logged and replaced: a negative size becomes 0, and anything over
// kMaxCacheEntries becomes that limit, so 20000 gives 10000. A size of 0, or a failed allocation,
// leaves FCache empty, and AnswerFromCache, StoreAnswer and ClearCache then do nothing.
void TMainForm::AllocateCache() {
  if (FCacheSize < 0 || FCacheSize > kMaxCacheEntries) {
    int used = FCacheSize < 0 ? 0 : kMaxCacheEntries;
    LogEvent("!Err", "[Set] MaxCache=" + std::to_string(FCacheSize) + " is out of range 0 to " +
                         std::to_string(kMaxCacheEntries) + "; using " + std::to_string(used));
    FCacheSize = used;
  }
  if (FCacheSize == 0) return;
  try {
    FCache = std::make_unique<TResponseCache>(FCacheSize);
  } catch (const std::bad_alloc&) {
    FCacheSize = 0;
  }
}

// A hit sends the stored answer and returns true even if the send fails. The reply is rendered
// only when a log shows it, with the cached request's first byte as its command.
bool TMainForm::AnswerFromCache(const uint8_t* request, int n, TCustomWinSocket& socket) {
  if (!FCache) return false;
  int slot = FCache->FindCachedAnswer(request, n, true, Application->MonotonicMs());
  if (slot < 0) {
    ++Metrics.CacheMisses;
    return false;
  }
  ++Metrics.CacheHits;
  const TCacheEntry& e = FCache->Entry(slot);
  SendToClient(socket, e.Answer.data(), e.AnswerLength);
  if (!Com_In && !TCPIP_Out) return true;
  std::string rendering;
  if (FData)
    FData->RenderPacket(TPacketDirection::Reply, rendering, e.Answer.data(), e.AnswerLength,
                        e.Request[0], false);
  if (Com_In) LogEvent("<CCH", rendering);
  LogToClient(socket, rendering);
  return true;
}

void TMainForm::StoreAnswer(const uint8_t* request, int requestLength, int answerLength,
                            const uint8_t* answer) {
  if (FCache) FCache->StoreAnswer(request, requestLength, answerLength, answer, Application->MonotonicMs());
}

void TMainForm::ClearCache() {
  if (FCache) FCache->ClearCache();
}

// Command 0x01 empties the cache. Answers to 0x02 and 0x0D are decoded as info and configuration
// replies, so a client's exchange with the line also keeps the agent's copies current.
void TMainForm::NoteClientAnswer(uint8_t command, const uint8_t* answer, int n) {
  if (command == 0x01) {
    ClearCache();
    return;
  }
  if (!FData || (command != 0x02 && command != 0x0D)) return;
  // The decoders take a writable buffer.
  std::vector<uint8_t> copy(answer, answer + n);
  if (command == 0x02) FData->InfoData(cmDecode, copy.data(), n);
  else FData->ConfigData(cmDecode, copy.data(), n);
}

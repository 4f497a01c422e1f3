// The functions of the contract. One gateway at a time. The main thread's
// calls (reads, confirmations, start and shutdown) take turns; a send from
// another thread runs beside them and holds a lock only to look at the
// gateway, so that a read never waits for sendmail. ZastavAkci takes no
// lock, so it reaches a scan or a send that is running.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "debug_log.h"
#include "gateway.h"
#include "vesta/agentk9.h"

namespace {

std::mutex mainCallMutex;  // the main thread's calls, one at a time
std::mutex stateMutex;     // guards gateway and sendsRunning
std::condition_variable sendsEnded;
std::unique_ptr<agentk9::Gateway> gateway;
int sendsRunning = 0;
std::atomic<bool> stopRequested{false};

std::string TextOf(const char* text) { return text ? text : ""; }

// Runs call on the gateway when there is one and no stop was asked for;
// nothing thrown leaves the library.
template <typename Call>
int32_t WithGateway(Call call) {
  try {
    std::lock_guard<std::mutex> turn(mainCallMutex);
    if (!gateway) return K9_ERR_NOT_READY;
    if (stopRequested.load()) return K9_ERR_STOPPED;
    return call(*gateway);
  } catch (...) {
    return K9_ERR_INTERNAL;
  }
}

// A send counts as running from here until it has returned, so that a
// shutdown waits for it instead of pulling the gateway away under it.
int32_t SendOnGateway(const agentk9::StatusMessage& message) {
  const agentk9::Gateway* sender = nullptr;
  {
    std::lock_guard<std::mutex> hold(stateMutex);
    if (!gateway) return K9_ERR_NOT_READY;
    if (stopRequested.load()) return K9_ERR_STOPPED;
    sender = gateway.get();
    ++sendsRunning;
  }
  int32_t result = K9_ERR_INTERNAL;
  try {
    result = sender->Send(message);
  } catch (...) {
  }
  std::lock_guard<std::mutex> hold(stateMutex);
  --sendsRunning;
  sendsEnded.notify_all();
  return result;
}

}  // namespace

extern "C" {

AGENTK9_EXPORT void SetDebugLevel(uint32_t level) { agentk9::SetLogLevel(level); }

AGENTK9_EXPORT int32_t InicializaceK9Komunikace(const char* configPath, const char* user,
                                                const char* workDirectory, const char* password) {
  try {
    std::lock_guard<std::mutex> turn(mainCallMutex);
    if (gateway) return K9_ERR_ALREADY_READY;
    stopRequested.store(false);
    const agentk9::StartSettings settings{TextOf(configPath), TextOf(user), TextOf(workDirectory),
                                          TextOf(password)};
    std::unique_ptr<agentk9::Gateway> opened;
    const int32_t result = agentk9::Gateway::Open(settings, stopRequested, opened);
    std::lock_guard<std::mutex> hold(stateMutex);
    gateway = std::move(opened);
    return result;
  } catch (...) {
    return K9_ERR_INTERNAL;
  }
}

AGENTK9_EXPORT int32_t RychlyTestZmenVeSchrankach(void) {
  const int32_t changed = WithGateway([](agentk9::Gateway& g) { return g.AnyChange() ? 1 : 0; });
  return changed == 1 ? 1 : 0;
}

AGENTK9_EXPORT int32_t NactiZmenyVeSchrankach(TK9Mailbox** head, TK9ReadRequest* request) {
  if (head) *head = nullptr;
  if (!head || !request) return K9_ERR_ARGUMENT;
  return WithGateway([&](agentk9::Gateway& g) { return g.ReadList(request->Mode, head); });
}

AGENTK9_EXPORT int32_t NactiZmenyVeSchrance(TK9Mailbox** current, TK9ReadRequest* request,
                                            TK9Mailbox* listed) {
  if (!current || !request) return K9_ERR_ARGUMENT;
  return WithGateway(
      [&](agentk9::Gateway& g) { return g.ReadOne(request->Mode, listed, current); });
}

AGENTK9_EXPORT int32_t PotvrdPreneseniZmenVeSchrance(TK9Mailbox** current) {
  if (!current) return K9_ERR_ARGUMENT;
  return WithGateway([&](agentk9::Gateway& g) { return g.ConfirmOne(*current); });
}

AGENTK9_EXPORT int32_t PotvrdPreneseniZmenVeSchrankach(TK9Mailbox** head) {
  if (!head) return K9_ERR_ARGUMENT;
  return WithGateway([&](agentk9::Gateway& g) { return g.ConfirmList(*head); });
}

AGENTK9_EXPORT int32_t PosliStavovouZpravuId(const char* address, char addressType,
                                             const char* subject, const char* text, char flag,
                                             const char* messageId) {
  try {
    return SendOnGateway({TextOf(address), addressType, TextOf(subject), TextOf(text), flag,
                          TextOf(messageId)});
  } catch (...) {
    return K9_ERR_INTERNAL;
  }
}

AGENTK9_EXPORT int32_t PosliStavovouZpravu(const char* address, char addressType,
                                           const char* subject, const char* text, char flag) {
  return PosliStavovouZpravuId(address, addressType, subject, text, flag, nullptr);
}

AGENTK9_EXPORT void ZastavAkci(void) { stopRequested.store(true); }

// A send still running is cut short like a stop and waited for, so that its
// sendmail is gone and the gateway is not pulled away under it.
AGENTK9_EXPORT void DeInicializaceK9Komunikace(void) {
  try {
    std::lock_guard<std::mutex> turn(mainCallMutex);
    std::unique_lock<std::mutex> hold(stateMutex);
    if (!gateway) return;
    stopRequested.store(true);
    sendsEnded.wait(hold, [] { return sendsRunning == 0; });
    gateway.reset();
  } catch (...) {
  }
}

}  // extern "C"

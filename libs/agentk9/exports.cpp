// The ten functions of the contract. One gateway at a time; every call but
// ZastavAkci and SetDebugLevel holds the lock, so that a stop request can
// reach a scan or a transport that is running.
#include <atomic>
#include <memory>
#include <mutex>

#include "debug_log.h"
#include "gateway.h"
#include "vesta/agentk9.h"

namespace {

std::mutex gatewayMutex;
std::unique_ptr<agentk9::Gateway> gateway;
std::atomic<bool> stopRequested{false};

std::string TextOf(const char* text) { return text ? text : ""; }

// Runs call on the gateway when there is one and no stop was asked for;
// nothing thrown leaves the library.
template <typename Call>
int32_t WithGateway(Call call) {
  try {
    std::lock_guard<std::mutex> hold(gatewayMutex);
    if (!gateway) return K9_ERR_NOT_READY;
    if (stopRequested.load()) return K9_ERR_STOPPED;
    return call(*gateway);
  } catch (...) {
    return K9_ERR_INTERNAL;
  }
}

}  // namespace

extern "C" {

AGENTK9_EXPORT void SetDebugLevel(uint32_t level) { agentk9::SetLogLevel(level); }

AGENTK9_EXPORT int32_t InicializaceK9Komunikace(const char* configPath, const char* user,
                                                const char* workDirectory, const char* password) {
  try {
    std::lock_guard<std::mutex> hold(gatewayMutex);
    if (gateway) return K9_ERR_ALREADY_READY;
    stopRequested.store(false);
    const agentk9::StartSettings settings{TextOf(configPath), TextOf(user), TextOf(workDirectory),
                                          TextOf(password)};
    return agentk9::Gateway::Open(settings, stopRequested, gateway);
  } catch (...) {
    gateway.reset();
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

AGENTK9_EXPORT int32_t PosliStavovouZpravu(const char* address, char addressType,
                                           const char* subject, const char* text, char flag) {
  return WithGateway([&](agentk9::Gateway& g) {
    return g.Send({TextOf(address), addressType, TextOf(subject), TextOf(text), flag});
  });
}

AGENTK9_EXPORT void ZastavAkci(void) { stopRequested.store(true); }

AGENTK9_EXPORT void DeInicializaceK9Komunikace(void) {
  try {
    std::lock_guard<std::mutex> hold(gatewayMutex);
    gateway.reset();
  } catch (...) {
  }
}

}  // extern "C"

/*
 * Serve checks the bind address and the port, then makes a VirtualHttpServer that holds the port's
 * entry in the shared services_ map for as long as it lives: the constructor stores a pointer to
 * its own service and the destructor erases it. Serving and Request therefore see only servers
 * that are still alive. Request finds the port, applies the service's admission check and calls
 * its handler at once.
 */
#include "platform/virtual/virtual_http.h"

#include <algorithm>
#include <arpa/inet.h>

#include "platform/system/utf8_text.h"

class VirtualHttpServer final : public IHttpServer {
 public:
  VirtualHttpServer(VirtualHttp& http, int port, THttpService service)
      : http_(http), port_(port), service_(std::move(service)) {
    // The map points into this object, so the entry is valid only while the server exists; the
    // destructor removes it.
    http_.services_[port_] = &service_;
  }
  ~VirtualHttpServer() override { http_.services_.erase(port_); }
  int Port() const override { return port_; }

 private:
  VirtualHttp& http_;
  int port_;
  THttpService service_;
};

std::unique_ptr<IHttpServer> VirtualHttp::Serve(const std::string& bindAddress, int port,
                                                THttpService service, std::string& error) {
  // Recorded before any check, so a test still sees an address that was refused.
  LastBindAddress = bindAddress;
  // in6_addr is big enough for either family, so one buffer serves both parse attempts.
  in6_addr parsed{};
  if (inet_pton(AF_INET, bindAddress.c_str(), &parsed) != 1 &&
      inet_pton(AF_INET6, bindAddress.c_str(), &parsed) != 1) {
    error = "invalid address " + EchoedText(bindAddress);
    return nullptr;
  }
  if (std::ranges::find(TakenPorts, port) != TakenPorts.end() || services_.count(port)) {
    error = "Address already in use";
    return nullptr;
  }
  return std::make_unique<VirtualHttpServer>(*this, port, std::move(service));
}

std::optional<THttpResponse> VirtualHttp::Request(int port, const std::string& path,
                                                  const std::string& fromAddress,
                                                  const std::string& method) {
  auto it = services_.find(port);
  if (it == services_.end()) return std::nullopt;
  const THttpService& service = *it->second;
  // A service with no Admits function takes every address.
  if (service.Admits && !service.Admits(fromAddress)) return std::nullopt;
  return service.Handle(THttpRequest{method, path, fromAddress});
}

#pragma once
// In-memory HTTP: the services the agent serves, by port, and a test's
// requests to them, answered at once on the calling thread.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/http_service.h"

class VirtualHttp {
 public:
  // Ports held by someone else: serving there fails.
  std::vector<int> TakenPorts;
  // The address the last ServeHttp was asked to bind.
  std::string LastBindAddress;

  std::unique_ptr<IHttpServer> Serve(const std::string& bindAddress, int port, THttpService service,
                                     std::string& error);
  bool Serving(int port) const { return services_.count(port) != 0; }
  // One request; nullopt when nothing serves the port or the service does
  // not admit the address (the connection is closed unanswered).
  std::optional<THttpResponse> Request(int port, const std::string& path,
                                       const std::string& fromAddress = "127.0.0.1",
                                       const std::string& method = "GET");

 private:
  friend class VirtualHttpServer;
  std::map<int, const THttpService*> services_;
};

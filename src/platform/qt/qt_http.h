#pragma once
// The HTTP service on Qt's HTTP server module, on the agent's event loop:
// requests are answered in the main thread as they are read, and the
// service's bounds are kept at the TCP level, before the HTTP parser.
#include <memory>
#include <string>

#include "platform/system/http_service.h"

std::unique_ptr<IHttpServer> ServeQtHttp(const std::string& bindAddress, int port, THttpService service,
                                         std::string& error);

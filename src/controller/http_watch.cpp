// The agent watched over HTTP: its settings, the service on the backend
// and the answer to each request. Nothing served here changes the agent.
#include "controller/main_form.h"
#include "platform/core/application.h"
#include "platform/system/ini_file.h"
#include "platform/system/utf8_text.h"
#include "watch/prometheus_text.h"

namespace {
// Bounds of what watchers may hold: a scraper, a browser or two and a
// load balancer need a few connections, and a GET fits in a few KiB.
constexpr int kHttpMaxConnections = 16;
constexpr int kHttpMaxRequestBytes = 8192;
constexpr int kHttpIdleTimeoutMs = 30000;

THttpResponse Plain(int status, const std::string& body) { return {status, "text/plain; charset=utf-8", body}; }

std::string HostForUrl(const std::string& address) {
  return address.find(':') == std::string::npos ? address : "[" + address + "]";
}
}  // namespace

void TMainForm::ReadHttpSettings(const TIniFile& ini) {
  HttpPort = ReadBounded(ini, {"Http", "Port", 0, 0, 65535, ""});
  HttpBind = ini.ReadString("Http", "Bind", "127.0.0.1");
  for (const auto& bad : HttpAllow.SetList(ini.ReadString("Http", "Allow", "")))
    LogEvent("!Err", "[Http] Allow: \"" + EchoedText(bad) + "\" is not an address or network; left out");
}

void TMainForm::StartHttp() {
  if (HttpPort == 0) return;
  // Listening everywhere instead would show the agent to whom the operator
  // meant to hide it from.
  if (!IsIpAddress(HttpBind)) {
    LogEvent("!Err", "[Http] Bind=" + EchoedText(HttpBind) +
                         " is not an IP address; the status page and metrics are off");
    return;
  }
  THttpService service;
  service.Handle = [this](const THttpRequest& request) { return AnswerHttp(request); };
  service.Admits = [this](const std::string& address) { return HttpAllow.Allows(address); };
  service.MaxConnections = kHttpMaxConnections;
  service.MaxRequestBytes = kHttpMaxRequestBytes;
  service.IdleTimeoutMs = kHttpIdleTimeoutMs;
  std::string error;
  FHttp = Application->Backend().ServeHttp(HttpBind, HttpPort, std::move(service), error);
  const std::string where = "http://" + HostForUrl(HttpBind) + ":" + std::to_string(HttpPort) + "/";
  if (FHttp)
    LogEvent("-OK-", "HTTP: status page at " + where + ", metrics at " + where + "metrics");
  else
    LogEvent("!Err", "HTTP: cannot listen at " + where + " (" + error + "); the status page and metrics are off");
}

bool TMainForm::LinkUp() const {
  return CommPax1->Enabled() && !FLinkFailed && FLinkState != lsLinkDown;
}

THttpResponse TMainForm::AnswerHttp(const THttpRequest& request) {
  // Read only: every page is a GET, and no request has any other effect.
  if (request.Method != "GET") return Plain(405, "only GET is served\n");
  try {
    if (request.Path == "/metrics") return {200, TPrometheusText::kContentType, MetricsText()};
    if (request.Path == "/health") return LinkUp() ? Plain(200, "line up\n") : Plain(503, "line failed\n");
    if (request.Path == "/") return {200, "text/html; charset=utf-8", RenderStatusPage(StatusView())};
  } catch (const std::exception& e) {
    return Plain(500, std::string(e.what()) + "\n");
  }
  return Plain(404, "not found; served are /, /metrics and /health\n");
}

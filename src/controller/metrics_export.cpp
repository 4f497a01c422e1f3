// The agent's metrics in the Prometheus text format: the counters kept in
// Metrics and the gauges read from the agent's state as it is now.
#include <cmath>

#include "controller/main_form.h"
#include "dialogs/version_text.h"
#include "platform/system/wall_clock.h"
#include "watch/prometheus_text.h"

namespace {

// The build fails here if the number of kinds turned away and the number of refusal labels ever
// differ, because kRefusals is sized by rfKinds and indexed for each kind.
static_assert(static_cast<int>(taKinds) == static_cast<int>(rfKinds), "a refusal for every kind turned away");

// Each label array is indexed by its enum's values, so the strings must follow the enum order, for
// example rdQueueFull, then rdLinkDown, then rdQueueRestart.
constexpr const char* kDropReasons[rdDropKinds] = {"queue_full", "link_down", "queue_restart"};
constexpr const char* kRefusals[rfKinds] = {"not_allowed", "too_many_clients", "too_many_from_address",
                                            "no_descriptors"};
constexpr const char* kAnswers[caAnswerKinds] = {"stored_state", "billing_list", "cache", "forwarded"};

// Gauges take a double, so a bool is turned into 1 or 0.
double Flag(bool on) { return on ? 1.0 : 0.0; }

// The up gauge comes from the caller and not from m, because it is read from the link state as it
// is at this moment.
void LinkMetrics(TPrometheusText& out, const TAgentMetrics& m, bool up) {
  out.Gauge("vesta_link_up", "1 while the line to the exchange works, 0 while it has failed", Flag(up));
  out.Counter("vesta_link_failures_total", "Times the line was declared failed", m.LinkFailures);
  out.Counter("vesta_link_recoveries_total", "Times the line came back after a failure", m.LinkRecoveries);
  out.Counter("vesta_frames_sent_total", "Frames written to the exchange, repeats included", m.FramesSent);
  out.Counter("vesta_frames_retransmitted_total", "Frames written again after a time-out", m.FramesRetransmitted);
  out.Counter("vesta_frames_received_total", "Frames from the exchange that passed the CRC test", m.FramesReceived);
  out.Counter("vesta_frames_crc_errors_total", "Frames from the exchange that failed the CRC test", m.CrcErrors);
  out.Counter("vesta_link_timeouts_total", "Waits for an answer of the exchange that ended without one", m.TimeOuts);
}

void ClientMetrics(TPrometheusText& out, const TAgentMetrics& m, int connected) {
  out.Gauge("vesta_clients_connected", "TCP/IP clients connected now", connected);
  out.Counter("vesta_clients_accepted_total", "TCP/IP connections accepted", m.ClientsAccepted);
  // Family writes the header once, and the loop then writes one labelled sample for every reason,
  // zeros included, so each label always appears in the output.
  out.Family("vesta_clients_refused_total", TMetricType::Counter, "TCP/IP connections refused as they came, by why");
  for (int k = 0; k < rfKinds; ++k) out.Sample(m.ClientsRefused[k], {{"reason", kRefusals[k]}});
  out.Family("vesta_client_requests_total", TMetricType::Counter, "Client requests, by what answered them");
  for (int k = 0; k < caAnswerKinds; ++k) out.Sample(m.ClientRequests[k], {{"answer", kAnswers[k]}});
  out.Counter("vesta_cache_hits_total", "Client requests answered from the response cache", m.CacheHits);
  out.Counter("vesta_cache_misses_total", "Client requests the response cache held no fresh answer for", m.CacheMisses);
}

void MailMetrics(TPrometheusText& out, const TAgentMetrics& m) {
  out.Counter("vesta_mails_sent_total", "Messages of the exchange the mail gateway took", m.MailsSent);
  out.Counter("vesta_mails_refused_total", "Messages of the exchange the mail gateway refused", m.MailsRefused);
  out.Counter("vesta_traps_sent_total", "Line alarms (local traps) the mail gateway took", m.TrapsSent);
  out.Counter("vesta_traps_refused_total", "Line alarms (local traps) the mail gateway refused", m.TrapsRefused);
}

}  // namespace

// Each collection pointer may be null, and a null one is reported as 0 so that the gauge stays in
// the output.
std::string TMainForm::MetricsText() const {
  const TAgentMetrics& m = Metrics;
  TPrometheusText out;
  LinkMetrics(out, m, LinkUp());
  out.Gauge("vesta_queue_length", "Requests waiting in the queue", FRequestQueue ? FRequestQueue->Count() : 0);
  out.Family("vesta_queue_dropped_total", TMetricType::Counter, "Client requests dropped unanswered, by why");
  for (int k = 0; k < rdDropKinds; ++k) out.Sample(m.RequestsDropped[k], {{"reason", kDropReasons[k]}});
  out.Gauge("vesta_pending_requests", "Requests sent and remembered for their answer",
            FPendingRequests ? FPendingRequests->Count() : 0);
  ClientMetrics(out, m, ServerSocket1.ActiveConnections());
  out.Gauge("vesta_cache_entries", "Answers held in the response cache", FCache ? FCache->Count() : 0);
  out.Counter("vesta_billing_records_total", "Billing records appended to the billing file", m.BillingRecords);
  out.Counter("vesta_billing_write_failures_total", "Appends to the billing file that failed", m.BillingWriteFailures);
  const bool mailRuns = FMail && FMail->Ready();
  out.Gauge("vesta_mail_gateway_up", "1 while the mail gateway runs", Flag(mailRuns));
  // While the mail gateway is not ready, the four mail counters are left out of the text entirely
  // instead of being shown as 0.
  if (mailRuns) MailMetrics(out, m);
  out.Gauge("vesta_desk_session", "1 while the DESK call-control session runs", Flag(FDeskActive));
  // To the millisecond the clock has: a day count carries rounding below it.
  out.Gauge("vesta_process_start_time_seconds", "Start time of the agent since the Unix epoch",
            std::round(UnixTimeOfLocal(m.StartedAt) * 1000) / 1000);
  out.Family("vesta_build_info", TMetricType::Gauge, "The agent's version");
  // The gauge's value is always 1; the information it carries is the version label.
  out.Sample(1.0, {{"version", AgentVersionText()}});
  return out.Text();
}

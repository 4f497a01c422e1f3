#pragma once
// The status page: what an operator wants at a glance, as one HTML page
// with its own small stylesheet, no scripts and nothing loaded from
// elsewhere; it reloads itself. Every text in the view is escaped.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/datetime.h"

// The page's words, from the language file; English where it has none.
struct TStatusTexts {
  std::string Title = "Vesta Agent", Line = "Line", Port = "Port", State = "State", Up = "up",
              Failed = "failed", Since = "Since", EventLog = "Event log", Clients = "Clients connected",
              Address = "Address", Requests = "Requests", NoClients = "No client is connected.",
              Billing = "Billing", File = "File", RecordsToday = "Records today", LastRecord = "Last record",
              Off = "off", MailGateway = "Mail gateway", Running = "running", NotRunning = "not running",
              Version = "Version";
};

struct TStatusClient {
  std::string Address;
  TDateTime Since = 0;
  uint64_t Requests = 0;
};

struct TStatusView {
  TStatusTexts Texts;
  std::string Version;
  std::string Port;
  bool LineUp = false;
  TDateTime LineSince = 0;
  // Event-log lines as the log shows them, oldest first.
  std::vector<std::string> LogLines;
  // The first clients connected, and how many are connected in all.
  std::vector<TStatusClient> Clients;
  size_t ClientsConnected = 0;
  bool BillingOn = false;
  std::string BillingFile;
  uint64_t RecordsToday = 0;
  std::string LastRecord;
  TDateTime LastRecordAt = 0;
  bool MailRunning = false;
  int RefreshSeconds = 5;
};

std::string RenderStatusPage(const TStatusView& view);
// "2026-12-11 08:00:00"; empty for 0 (never).
std::string DateTimeText(TDateTime value);
// The style class of an event-log tag ("err", "ok", "com", ...).
std::string LogTagClass(const std::string& tag);

/*
 * Renders the whole status page as one string. A header holds the title, the line's state badge
 * and the version. The line, billing, mail, clients and event-log sections follow in that order,
 * each built by its own helper from the same TStatusView. Every text taken from the view passes
 * through HtmlEscape, while fixed markup, numbers, class names and the embedded stylesheet go in
 * as they are. The stylesheet's up and failed classes are the ones StateBadge and LineSection set.
 */
#include "watch/status_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "watch/html_text.h"

namespace {

constexpr const char* kStyle = R"(
body{font:14px/1.4 sans-serif;margin:0;background:#f4f5f7;color:#222}
header{background:#234;color:#fff;padding:10px 16px;display:flex;justify-content:space-between;align-items:baseline}
h1{font-size:20px;margin:0}h2{font-size:16px;margin:0 0 6px}
main{display:grid;grid-template-columns:repeat(auto-fit,minmax(320px,1fr));gap:12px;padding:12px}
section{background:#fff;border:1px solid #ccd;border-radius:6px;padding:10px 12px}
section.log{grid-column:1/-1}
table{border-collapse:collapse;width:100%}th,td{text-align:left;padding:2px 8px 2px 0;vertical-align:top}
th{color:#557;font-weight:normal;white-space:nowrap}td{overflow-wrap:anywhere}
.state{font-weight:bold;padding:1px 8px;border-radius:10px;color:#fff}
.up .state,.state.up{background:#2a7d2a}.failed .state,.state.failed{background:#b22}
section.line.failed{border-color:#b22}
pre{margin:0;font:12px/1.35 monospace;white-space:pre-wrap;word-break:break-all;max-height:60vh;overflow:auto}
.tag{font-weight:bold}.err{color:#c00}.ok{color:#080}.com{color:#05a}.ip{color:#709}
.cch{color:#088}.loc{color:#666}.mail{color:#b60}.start{color:#000;background:#eee}
)";

std::string Cell(const std::string& text) { return "<td>" + HtmlEscape(text) + "</td>"; }
std::string Row(const std::string& heading, const std::string& cellHtml) {
  return "<tr><th>" + HtmlEscape(heading) + "</th>" + cellHtml + "</tr>";
}

// The class is always up or failed, to match the stylesheet, and only the chosen text is escaped.
std::string StateBadge(bool good, const std::string& goodText, const std::string& badText) {
  return std::string("<span class=\"state ") + (good ? "up" : "failed") + "\">" +
         HtmlEscape(good ? goodText : badText) + "</span>";
}

// A log line is "hh:mm:ss.t  TAG text": the tag is coloured by its kind.
std::string LogLineHtml(const std::string& line) {
  // Example: in "08:00:00.1  !Err cannot open" the double space is at 10, the tag is "!Err" and
  // the rest is " cannot open" with its leading space. With no double space the whole line is
  // escaped plainly, and a tag with nothing after it runs to the end.
  const size_t tagAt = line.find("  ");
  if (tagAt == std::string::npos) return HtmlEscape(line);
  const size_t tagEnd = line.find(' ', tagAt + 2);
  const std::string tag = line.substr(tagAt + 2, tagEnd == std::string::npos ? std::string::npos : tagEnd - tagAt - 2);
  const std::string rest = tagEnd == std::string::npos ? "" : line.substr(tagEnd);
  // LogTagClass returns only fixed words, so its result is written unescaped.
  return HtmlEscape(line.substr(0, tagAt + 2)) + "<span class=\"tag " + LogTagClass(tag) + "\">" +
         HtmlEscape(tag) + "</span>" + HtmlEscape(rest);
}

std::string LineSection(const TStatusView& v) {
  const TStatusTexts& t = v.Texts;
  return std::string("<section class=\"line ") + (v.LineUp ? "up" : "failed") + "\" id=\"line\"><h2>" +
         HtmlEscape(t.Line) + "</h2><table>" + Row(t.Port, Cell(v.Port)) +
         Row(t.State, "<td>" + StateBadge(v.LineUp, t.Up, t.Failed) + "</td>") +
         Row(t.Since, Cell(DateTimeText(v.LineSince))) + "</table></section>\n";
}

std::string BillingSection(const TStatusView& v) {
  const TStatusTexts& t = v.Texts;
  // With billing off the file row shows the off text and no other rows follow.
  std::string rows = Row(t.File, Cell(v.BillingOn ? v.BillingFile : t.Off));
  if (v.BillingOn) {
    rows += Row(t.RecordsToday, Cell(std::to_string(v.RecordsToday)));
    // The last record shows as its time, two spaces and the record; with no record the cell is
    // empty.
    const std::string last = v.LastRecord.empty() ? "" : DateTimeText(v.LastRecordAt) + "  " + v.LastRecord;
    rows += Row(t.LastRecord, "<td><code>" + HtmlEscape(last) + "</code></td>");
  }
  return "<section id=\"billing\"><h2>" + HtmlEscape(t.Billing) + "</h2><table>" + rows + "</table></section>\n";
}

std::string MailSection(const TStatusView& v) {
  const TStatusTexts& t = v.Texts;
  return "<section id=\"mail\"><h2>" + HtmlEscape(t.MailGateway) + "</h2><p>" +
         StateBadge(v.MailRunning, t.Running, t.NotRunning) + "</p></section>\n";
}

std::string ClientsSection(const TStatusView& v) {
  const TStatusTexts& t = v.Texts;
  // The heading never counts fewer than the rows listed: with 12 connected and 10 listed it shows
  // (12) and a last row reading + 2.
  const size_t connected = std::max(v.ClientsConnected, v.Clients.size());
  std::string html = "<section id=\"clients\"><h2>" + HtmlEscape(t.Clients) + " (" + std::to_string(connected) +
                     ")</h2>";
  // An empty list shows the no-clients text in place of the table.
  if (v.Clients.empty()) return html + "<p>" + HtmlEscape(t.NoClients) + "</p></section>\n";
  html += "<table><tr><th>" + HtmlEscape(t.Address) + "</th><th>" + HtmlEscape(t.Since) + "</th><th>" +
          HtmlEscape(t.Requests) + "</th></tr>";
  for (const auto& c : v.Clients)
    html += "<tr>" + Cell(c.Address) + Cell(DateTimeText(c.Since)) + Cell(std::to_string(c.Requests)) + "</tr>";
  if (connected > v.Clients.size())
    html += "<tr><td colspan=\"3\">+ " + std::to_string(connected - v.Clients.size()) + "</td></tr>";
  return html + "</table></section>\n";
}

std::string LogSection(const TStatusView& v) {
  std::string html = "<section class=\"log\" id=\"log\"><h2>" + HtmlEscape(v.Texts.EventLog) + "</h2><pre>";
  // Lines are written in the order given, each escaped apart from the tag span.
  for (const auto& line : v.LogLines) html += LogLineHtml(line) + "\n";
  return html + "</pre></section>\n";
}

}  // namespace

std::string LogTagClass(const std::string& tag) {
  auto starts = [&tag](const char* prefix) { return tag.rfind(prefix, 0) == 0; };
  if (tag == "!Err") return "err";
  if (tag == "-OK-") return "ok";
  if (tag == "----") return "start";
  if (starts("<IP:") || starts(">IP:") || starts("IP:")) return "ip";
  if (tag == "<COM" || tag == ">COM") return "com";
  if (tag == "<CCH") return "cch";
  if (tag == "<LOC") return "loc";
  if (tag == "Mail" || tag == ">602" || tag == "<602") return "mail";
  return "other";
}

std::string DateTimeText(TDateTime value) {
  if (value == 0) return "";
  // Civil date from a day count (days since 1 March 0000, Gregorian).
  const long long days = static_cast<long long>(std::floor(value)) - 25569 + 719468;
  // An era is 400 Gregorian years of 146097 days, and taking 146096 off a negative count before
  // dividing makes the division round down.
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long dayOfEra = days - era * 146097;
  const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months are counted from March, so January and February come last. Day of year 306 gives mp 10,
  // month 1 and day 1, and the year then steps up by one.
  const long long mp = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const long long year = yearOfEra + era * 400 + (month <= 2);
  const TimeOfDay t = DecodeTime(value - std::floor(value));
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d %02d:%02d:%02d", year, month, day, t.Hour, t.Minute, t.Second);
  return buf;
}

std::string RenderStatusPage(const TStatusView& v) {
  const TStatusTexts& t = v.Texts;
  // The refresh meta tag has the browser reload the page every RefreshSeconds seconds without any
  // script.
  std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<meta http-equiv=\"refresh\" content=\"" +
                     std::to_string(v.RefreshSeconds) + "\">\n<title>" + HtmlEscape(t.Title) + "</title>\n<style>" +
                     kStyle + "</style></head>\n<body><header><h1>" + HtmlEscape(t.Title) + " " +
                     StateBadge(v.LineUp, t.Up, t.Failed) + "</h1><span id=\"version\">" +
                     HtmlEscape(t.Version + " " + v.Version) + "</span></header>\n<main>\n";
  html += LineSection(v) + BillingSection(v) + MailSection(v) + ClientsSection(v) + LogSection(v);
  return html + "</main></body></html>\n";
}

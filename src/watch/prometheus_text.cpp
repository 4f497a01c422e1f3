/*
 * Builds Prometheus exposition text in text_. Family checks a name, writes its HELP and TYPE lines
 * and makes it the current family. Each Sample then appends one line under that name, with
 * optional labels and a value. Counter and Gauge do both steps for a family of one sample. Every
 * rule of the format is checked while the text is built, and a breach throws std::logic_error.
 */
#include "watch/prometheus_text.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

bool NameCharacter(char c, bool first, bool colonAllowed) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (colonAllowed && c == ':');
  return letter || (!first && c >= '0' && c <= '9');
}

bool IsName(const std::string& name, bool colonAllowed) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (!NameCharacter(name[i], i == 0, colonAllowed)) return false;
  return true;
}

// HELP text escapes backslash and line feed; label values also the quote.
std::string Escaped(const std::string& text, bool quote) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (quote && c == '"') out += "\\\"";
    else out += c;
  }
  return out;
}

std::string ValueText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char buf[32];
  // Seventeen significant digits let a double be read back unchanged, so 0.1 is written as
  // 0.10000000000000001.
  std::snprintf(buf, sizeof buf, "%.17g", value);
  return buf;
}

}  // namespace

bool IsMetricName(const std::string& name) { return IsName(name, true); }
// Label names also exclude the colon, and names starting with two underscores are reserved by the
// format.
bool IsLabelName(const std::string& name) { return IsName(name, false) && name.rfind("__", 0) != 0; }

void TPrometheusText::Family(const std::string& name, TMetricType type, const std::string& help) {
  if (!IsMetricName(name)) throw std::logic_error("not a metric name: " + name);
  if (!written_.insert(name).second) throw std::logic_error("metric family written twice: " + name);
  // The name must be longer than the suffix, so a counter named just _total is refused.
  const bool total = name.size() > 6 && name.compare(name.size() - 6, 6, "_total") == 0;
  if ((type == TMetricType::Counter) != total)
    throw std::logic_error("counters, and only they, end in _total: " + name);
  family_ = name;
  text_ += "# HELP " + name + " " + Escaped(help, false) + "\n";
  text_ += "# TYPE " + name + (type == TMetricType::Counter ? " counter\n" : " gauge\n");
}

void TPrometheusText::Sample(uint64_t value, std::initializer_list<TMetricLabel> labels) {
  SampleText(std::to_string(value), labels);
}

void TPrometheusText::Sample(double value, std::initializer_list<TMetricLabel> labels) {
  SampleText(ValueText(value), labels);
}

void TPrometheusText::SampleText(const std::string& value, std::initializer_list<TMetricLabel> labels) {
  if (family_.empty()) throw std::logic_error("a sample before its family");
  text_ += family_;
  if (labels.size() > 0) {
    text_ += '{';
    bool first = true;
    for (const auto& label : labels) {
      if (!IsLabelName(label.Name)) throw std::logic_error("not a label name: " + label.Name);
      text_ += (first ? "" : ",") + label.Name + "=\"" + Escaped(label.Value, true) + "\"";
      first = false;
    }
    text_ += '}';
  }
  // A finished line reads name{a="x",b="y"} value, with the labels in the order given; without
  // labels the braces are left out.
  text_ += ' ' + value + '\n';
}

void TPrometheusText::Counter(const std::string& name, const std::string& help, uint64_t value) {
  Family(name, TMetricType::Counter, help);
  Sample(value);
}

void TPrometheusText::Gauge(const std::string& name, const std::string& help, double value) {
  Family(name, TMetricType::Gauge, help);
  Sample(value);
}

#pragma once
// Writes metrics in the Prometheus text exposition format, version 0.0.4:
// each family once, its HELP and TYPE lines before its samples.
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>

enum class TMetricType { Counter, Gauge };

struct TMetricLabel {
  std::string Name, Value;
};

class TPrometheusText {
 public:
  static constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

  // Starts a family. Throws std::logic_error for a name the format does
  // not allow, a family written twice, or a counter not ending in
  // "_total": a programming error, caught by the tests.
  void Family(const std::string& name, TMetricType type, const std::string& help);
  // A sample of the family begun last.
  void Sample(uint64_t value, std::initializer_list<TMetricLabel> labels = {});
  void Sample(double value, std::initializer_list<TMetricLabel> labels = {});
  // A family of one sample.
  void Counter(const std::string& name, const std::string& help, uint64_t value);
  void Gauge(const std::string& name, const std::string& help, double value);

  const std::string& Text() const { return text_; }

 private:
  void SampleText(const std::string& value, std::initializer_list<TMetricLabel> labels);
  std::string text_;
  std::string family_;
  std::set<std::string> written_;
};

bool IsMetricName(const std::string& name);
bool IsLabelName(const std::string& name);

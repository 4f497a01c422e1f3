// The metrics' text format: what a family may be called, escaping, values.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "watch/prometheus_text.h"

// Counter and Gauge each write a whole family with one unlabelled sample, while Family followed by
// Sample calls adds labelled samples to the family opened last. The expected text shows HELP
// escaping only backslash and newline, while label values also escape the double quote. Labels
// come out in the order given.
TEST(PrometheusText, WritesHelpTypeAndSamplesOfEachFamily) {
  TPrometheusText out;
  out.Counter("vesta_a_total", "Things\\counted\nhere", 7);
  out.Family("vesta_b_total", TMetricType::Counter, "By why");
  out.Sample(uint64_t{1}, {{"reason", "say \"hi\"\\\n"}});
  out.Sample(uint64_t{2}, {{"reason", "other"}, {"kind", "x"}});
  out.Gauge("vesta_c", "A level", 0.5);
  // The large value must come out with all its digits and its fraction, as 1796976000.25, and not
  // in exponent form.
  out.Gauge("vesta_d", "A time", 1796976000.25);
  EXPECT_EQ(out.Text(),
            "# HELP vesta_a_total Things\\\\counted\\nhere\n"
            "# TYPE vesta_a_total counter\n"
            "vesta_a_total 7\n"
            "# HELP vesta_b_total By why\n"
            "# TYPE vesta_b_total counter\n"
            "vesta_b_total{reason=\"say \\\"hi\\\"\\\\\\n\"} 1\n"
            "vesta_b_total{reason=\"other\",kind=\"x\"} 2\n"
            "# HELP vesta_c A level\n"
            "# TYPE vesta_c gauge\n"
            "vesta_c 0.5\n"
            "# HELP vesta_d A time\n"
            "# TYPE vesta_d gauge\n"
            "vesta_d 1796976000.25\n");
}

// Values with no ordinary decimal form must be written as NaN, +Inf and -Inf. Ordinary values lose
// trailing zeros: -3 becomes "-3" and 1e-3 becomes "0.001".
TEST(PrometheusText, SpecialValuesAreSpelledAsTheFormatSays) {
  struct Case {
    double Value;
    const char* Text;
  };
  const Case cases[] = {{NAN, "NaN"}, {INFINITY, "+Inf"}, {-INFINITY, "-Inf"}, {-3, "-3"}, {1e-3, "0.001"}};
  for (const auto& c : cases) {
    TPrometheusText out;
    out.Gauge("g", "h", c.Value);
    EXPECT_EQ(out.Text(), std::string("# HELP g h\n# TYPE g gauge\ng ") + c.Text + "\n");
  }
}

// Each case must throw std::logic_error instead of writing text that breaks the format. The rules
// checked are on family names, the _total suffix by metric type, repeated families, samples
// without a family, and label names.
TEST(PrometheusText, RefusesWhatTheFormatOrItsConventionsDoNotAllow) {
  struct Case {
    const char* What;
    std::function<void(TPrometheusText&)> Write;
  };
  const Case cases[] = {
      {"a name starting with a digit", [](auto& o) { o.Gauge("1a", "h", 1); }},
      {"a name with a dash", [](auto& o) { o.Gauge("vesta-a", "h", 1); }},
      {"an empty name", [](auto& o) { o.Gauge("", "h", 1); }},
      {"a counter without _total", [](auto& o) { o.Counter("vesta_a", "h", 1); }},
      {"a gauge ending in _total", [](auto& o) { o.Gauge("vesta_a_total", "h", 1); }},
      {"a family twice", [](auto& o) { o.Gauge("a", "h", 1); o.Gauge("a", "h", 2); }},
      {"a sample before any family", [](auto& o) { o.Sample(1.0); }},
      {"a label name with a dot", [](auto& o) { o.Family("a", TMetricType::Gauge, "h"); o.Sample(1.0, {{"a.b", "v"}}); }},
      {"a reserved label name", [](auto& o) { o.Family("a", TMetricType::Gauge, "h"); o.Sample(1.0, {{"__x", "v"}}); }},
  };
  // A fresh writer for each case keeps families from one case from setting off the "a family
  // twice" rule in the next.
  for (const auto& c : cases) {
    TPrometheusText out;
    EXPECT_THROW(c.Write(out), std::logic_error) << c.What;
  }
}

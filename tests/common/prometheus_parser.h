/*
 * ParsePrometheusText reads the text line by line and tracks the family whose HELP line came last.
 * A TYPE line must name that family, and samples must carry exactly its name after the TYPE.
 * Labels pass through ReadLabels and ReadLabelValue into one canonical string that keys each
 * sample, and values pass through ReadValue. Parsing stops at the first error, leaving it in Error
 * together with everything read so far.
 */
#pragma once
// A strict reader of the Prometheus text format 0.0.4 for the tests: every
// line must be a HELP, a TYPE or a sample; each family has one HELP and one
// TYPE line before its samples and appears once; names, labels, escapes
// and values follow the format. The first problem is reported with its
// line; nothing is guessed.
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>

// Help keeps the HELP text with its escapes as written.
struct ParsedFamily {
  std::string Type, Help;
  // Samples by their label text as written ("" without labels, else
  // `reason="x",kind="y"` with the escapes undone).
  std::map<std::string, double> Samples;
};

struct ParsedMetrics {
  std::map<std::string, ParsedFamily> Families;
  std::string Error;  // empty when the whole text was read
  bool Has(const std::string& family) const { return Families.count(family) != 0; }
  // The value of a sample; NaN when there is none.
  double Value(const std::string& family, const std::string& labels = "") const {
    // A missing family or sample gives NaN. NaN never compares equal, so tests must check it with
    // std::isnan.
    auto f = Families.find(family);
    if (f == Families.end()) return std::nan("");
    auto s = f->second.Samples.find(labels);
    return s == f->second.Samples.end() ? std::nan("") : s->second;
  }
};

namespace prometheus_parser {

// Starts just after the opening quote and undoes the \\, \" and \n escapes, stopping with i on the
// closing quote. A raw line feed, any other escape, or the end of the text before the closing
// quote fails.
inline bool ReadLabelValue(const std::string& text, size_t& i, std::string& value) {
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') return true;
    if (c == '\n') return false;
    if (c != '\\') {
      value += c;
      continue;
    }
    // A backslash as the last character has nothing to escape.
    if (++i == text.size()) return false;
    if (text[i] == '\\') value += '\\';
    else if (text[i] == '"') value += '"';
    else if (text[i] == 'n') value += '\n';
    else return false;
  }
  return false;
}

// Reads `{name="value",...}` at text[i] into canonical text; false when malformed.
inline bool ReadLabels(const std::string& text, size_t& i, std::string& labels) {
  static const std::regex labelName("[a-zA-Z_][a-zA-Z0-9_]*");
  ++i;  // '{'
  std::map<std::string, std::string> seen;
  while (i < text.size() && text[i] != '}') {
    const size_t eq = text.find('=', i);
    if (eq == std::string::npos) return false;
    const std::string name = text.substr(i, eq - i);
    // Names beginning with "__" are rejected, as is anything the pattern does not match.
    if (!std::regex_match(name, labelName) || name.rfind("__", 0) == 0) return false;
    i = eq + 1;
    if (i >= text.size() || text[i] != '"') return false;
    ++i;
    std::string value;
    if (!ReadLabelValue(text, i, value)) return false;
    ++i;  // closing quote
    // The same label name appearing twice in one sample fails.
    if (!seen.emplace(name, value).second) return false;
    // Labels keep their written order, for example {b="2",a="1"} gives b="2",a="1", so the same
    // labels in another order form a different key.
    labels += (labels.empty() ? "" : ",") + name + "=\"" + value + "\"";
    // A comma continues the labels, which also accepts a comma right before '}'. A '}' ends them,
    // and anything else fails.
    if (i < text.size() && text[i] == ',') ++i;
    else if (i >= text.size() || text[i] != '}') return false;
  }
  // Running out of text before the closing '}' fails.
  if (i >= text.size()) return false;
  ++i;  // '}'
  return true;
}

inline bool ReadValue(const std::string& text, double& value) {
  if (text == "NaN") value = std::nan("");
  else if (text == "+Inf") value = INFINITY;
  else if (text == "-Inf") value = -INFINITY;
  else {
    // Only decimal numbers pass the pattern, so forms such as hex or "inf" are refused before
    // strtod sees them.
    static const std::regex number(R"([-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)");
    if (!std::regex_match(text, number)) return false;
    value = std::strtod(text.c_str(), nullptr);
  }
  return true;
}

}  // namespace prometheus_parser

inline ParsedMetrics ParsePrometheusText(const std::string& text) {
  using namespace prometheus_parser;
  static const std::regex metricName("[a-zA-Z_:][a-zA-Z0-9_:]*");
  static const std::regex helpLine(R"(# HELP ([^ ]+) (.*))");
  static const std::regex typeLine(R"(# TYPE ([^ ]+) (counter|gauge|histogram|summary|untyped))");
  ParsedMetrics out;
  // This also rejects empty text, and it makes every line, the last one included, end with a line
  // feed.
  if (text.empty() || text.back() != '\n') {
    out.Error = "the text does not end with a line feed";
    return out;
  }
  std::string current;  // the family whose lines come now
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    // Records the line number, the reason and the line itself, then returns what was parsed so
    // far.
    auto fail = [&](const std::string& why) {
      out.Error = "line " + std::to_string(number) + ": " + why + ": " + line;
      return out;
    };
    std::smatch m;
    if (std::regex_match(line, m, helpLine)) {
      const std::string name = m[1];
      if (!std::regex_match(name, metricName)) return fail("not a metric name");
      // A second HELP line for a name already seen fails, so each family appears only once.
      if (out.Families.count(name)) return fail("family written twice");
      const std::string help = m[2];
      for (size_t i = 0; i < help.size(); ++i) {
        if (help[i] != '\\') continue;
        if (i + 1 == help.size() || (help[i + 1] != '\\' && help[i + 1] != 'n')) return fail("bad escape in HELP");
        ++i;
      }
      out.Families[name].Help = help;
      current = name;
    } else if (std::regex_match(line, m, typeLine)) {
      // TYPE must name the current family, come only once, and come before any of its samples.
      if (m[1] != current || !out.Families[current].Type.empty() || !out.Families[current].Samples.empty())
        return fail("TYPE not right after its HELP");
      out.Families[current].Type = m[2];
    } else if (!line.empty() && line[0] == '#') {
      return fail("a comment that is neither HELP nor TYPE");
    } else {
      // The name runs up to '{' or a blank, so an empty line gives an empty name and fails as not
      // a metric name.
      size_t i = 0;
      while (i < line.size() && line[i] != '{' && line[i] != ' ') ++i;
      const std::string name = line.substr(0, i);
      if (!std::regex_match(name, metricName)) return fail("not a metric name");
      // The name must equal the family name exactly, so suffixed samples such as a histogram's
      // _bucket lines are rejected.
      if (name != current || out.Families[current].Type.empty()) return fail("a sample outside its family");
      std::string labels;
      if (i < line.size() && line[i] == '{' && !ReadLabels(line, i, labels)) return fail("malformed labels");
      if (i >= line.size() || line[i] != ' ') return fail("no value");
      const std::string rest = line.substr(i + 1);
      // The value runs up to the next blank, and anything after it must be an integer timestamp.
      const std::string valueText = rest.substr(0, rest.find(' '));
      double value = 0;
      if (!ReadValue(valueText, value)) return fail("not a value");
      if (rest.find(' ') != std::string::npos) {
        static const std::regex timestamp(R"(-?\d+)");
        if (!std::regex_match(rest.substr(rest.find(' ') + 1), timestamp)) return fail("not a timestamp");
      }
      // The same label text appearing twice in a family fails.
      if (!out.Families[current].Samples.emplace(labels, value).second) return fail("the same sample twice");
    }
  }
  // A HELP line without a TYPE is caught only after every line has been read. Error is overwritten
  // each time, so the last such family in name order is the one reported.
  for (const auto& [name, family] : out.Families)
    if (family.Type.empty()) out.Error = "family " + name + " has no TYPE line";
  return out;
}

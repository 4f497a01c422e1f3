/*
 * Values are only appended; each query works on a sorted copy or a scan, and an empty series
 * answers 0.
 */
#pragma once
// A handful of figures from repeated windows: their median and spread.
#include <algorithm>
#include <string>
#include <vector>

class Series {
 public:
  void Add(double value) { values_.push_back(value); }
  bool Empty() const { return values_.empty(); }
  double Median() const {
    if (values_.empty()) return 0;
    std::vector<double> v = values_;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // Odd count takes the middle value; even count averages both middles, so {1, 2, 3, 4} gives
    // 2.5.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  double Min() const { return values_.empty() ? 0 : *std::min_element(values_.begin(), values_.end()); }
  double Max() const { return values_.empty() ? 0 : *std::max_element(values_.begin(), values_.end()); }

 private:
  std::vector<double> values_;
};

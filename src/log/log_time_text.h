#pragma once
// The time of day that begins every event-log line, "hh:mm:ss.t". A busy
// client service writes lines by the thousand a second, all within a few
// tenths: the text is formatted once a tenth and reused until the next.
#include <cstdint>
#include <string>

#include "platform/system/datetime.h"

class TLogTimeText {
 public:
  const std::string& Of(TDateTime now) {
    const int64_t tenth = MillisecondOfDay(now) / 100;
    if (tenth != tenth_) Format(tenth);
    return text_;
  }

 private:
  void Format(int64_t tenth) {
    tenth_ = tenth;
    const int64_t second = tenth / 10;
    TwoDigits(0, second / 3600);
    TwoDigits(3, second / 60 % 60);
    TwoDigits(6, second % 60);
    text_[9] = static_cast<char>('0' + tenth % 10);
  }
  void TwoDigits(size_t at, int64_t value) {
    text_[at] = static_cast<char>('0' + value / 10 % 10);
    text_[at + 1] = static_cast<char>('0' + value % 10);
  }

  int64_t tenth_ = -1;
  std::string text_ = "00:00:00.0";
};

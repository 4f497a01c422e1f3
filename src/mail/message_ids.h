#pragma once
// Message-IDs for the mails the agent sends:
// "vesta-agent.<what>.<time>.<n>@<host>", the time the platform clock's in
// milliseconds and n counting within the run, so that no two meet. A
// message tried again keeps the one it was given first.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/system/datetime.h"

class TMessageIds {
 public:
  // host: already fit for a Message-ID (LocalHostName).
  TMessageIds(std::string host, std::function<TDateTime()> now)
      : host_(std::move(host)), now_(std::move(now)) {}

  // what: a few letters and digits saying what is sent ("trap1", "slot2").
  std::string Make(const std::string& what) {
    const auto ms = static_cast<int64_t>((now_ ? now_() : 0) * kMsPerDay + 0.5);
    return "vesta-agent." + what + "." + std::to_string(ms) + "." + std::to_string(++count_) + "@" + host_;
  }

 private:
  std::string host_;
  std::function<TDateTime()> now_;
  uint64_t count_ = 0;
};

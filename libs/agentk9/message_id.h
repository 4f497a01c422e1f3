#pragma once
// The Message-ID of a mail: the sender's own when it retries a message (so
// two copies handed over are seen as one mail), else a fresh one.
#include <string>
#include <string_view>

namespace agentk9 {

constexpr size_t kMaxMessageIdLength = 200;

// An identifier without its angle brackets: 1 to 200 printable ASCII
// characters, none of them a blank, '<' or '>'.
bool IsValidMessageId(std::string_view id);

// "seconds.pid.counter.random@host": unique across processes and calls.
std::string FreshMessageId();

}  // namespace agentk9

#pragma once
// A status message from the agent (a trap, or a message the exchange
// queued) and what is written for each transport. The agent's texts are
// untrusted: nothing may add a header line.
#include <ctime>
#include <optional>
#include <string>

namespace agentk9 {

struct StatusMessage {
  std::string Address;
  char AddressType = 0;  // 'I' Internet mail, 'Q' SMS, others to the mail spool
  std::string Subject;
  std::string Text;
  char Flag = 0;  // 1 local trap, '1' relayed from the exchange; logged only
  std::string MessageId;  // without angle brackets; empty: a fresh one
};

// The address types the library has a transport for.
bool IsKnownAddressType(char type);

// 0, or the K9_ERR_ number that refuses the message.
int CheckStatusMessage(const StatusMessage& message);

// The number smstools wants: digits without '+', blanks dropped, an 's'
// before a short number kept; nothing when it is no telephone number.
std::optional<std::string> SmsNumberOf(const std::string& address);

struct MailHeaders {
  std::string From;       // empty: none written
  std::string MessageId;  // without angle brackets
  time_t Now = 0;
  bool WithAddressType = false;  // X-Address-Type, for the mail spool
};

// An RFC 5322 message, text/plain in UTF-8, LF line ends, no header line
// longer than 998 bytes.
std::string ComposeMail(const StatusMessage& message, const MailHeaders& headers);
// An smstools outgoing file: "To:" header, blank line, text.
std::string ComposeSmsFile(const std::string& number, const StatusMessage& message);

}  // namespace agentk9

/*
 * Checks an agent status message and turns it into the text each transport writes: an RFC 5322
 * mail or an smstools outgoing file. CheckStatusMessage is meant to run first; it refuses CR or LF
 * in the address and subject, so no agent text can start a header line, and it checks the address
 * and its type. ComposeMail and ComposeSmsFile then convert texts to UTF-8, normalise line ends to
 * LF and choose a transfer encoding. SmsNumberOf serves both the check and the SMS transport, so
 * both accept the same numbers.
 */
#include "status_message.h"

#include <cstdio>

#include "message_id.h"
#include "text_encoding.h"
#include "text_util.h"
#include "vesta/agentk9.h"

namespace agentk9 {
namespace {

constexpr size_t kMaxAddressBytes = 900;  // with "To: " within a 998-byte line
constexpr size_t kMaxSmsDigits = 20;
constexpr size_t kMaxBodyLine = 998;

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// English names whatever the agent's locale is.
std::string MailDate(time_t now) {
  struct tm local {};
  localtime_r(&now, &local);
  // tm_gmtoff is seconds east of UTC; in minutes it splits into hours and minutes, e.g. -5400 s
  // gives -90, written -0130.
  const long offset = local.tm_gmtoff / 60;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                kDays[local.tm_wday], local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900,
                local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+',
                (offset < 0 ? -offset : offset) / 60, (offset < 0 ? -offset : offset) % 60);
  return text;
}

// LF line ends; a lone CR is a line end too.
std::string NormalizedLines(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // A CRLF pair becomes one LF by skipping its LF.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool HasLongLine(std::string_view text) {
  size_t length = 0;
  for (char c : text) {
    // Counts bytes since the last LF, so a line of 999 bytes returns true.
    length = c == '\n' ? 0 : length + 1;
    if (length > kMaxBodyLine) return true;
  }
  return false;
}

std::string Base64Lines(std::string_view bytes) {
  const std::string encoded = Base64(bytes);
  std::string out;
  // 76 characters per line as MIME asks; the last line may be shorter, and every line ends in LF.
  for (size_t i = 0; i < encoded.size(); i += 76) out += encoded.substr(i, 76) + "\n";
  return out;
}

std::string BodyText(const StatusMessage& message) {
  std::string body = NormalizedLines(ToUtf8(message.Text));
  // A non-empty body always ends in LF; an empty text stays empty.
  if (!body.empty() && body.back() != '\n') body += '\n';
  return body;
}

}  // namespace

bool IsKnownAddressType(char type) {
  // Only these six uppercase letters are accepted; the comparison is case-sensitive.
  return type != 0 && std::string_view("FILQVZ").find(type) != std::string_view::npos;
}

int CheckStatusMessage(const StatusMessage& message) {
  // Tested on the raw strings before trimming, so a CR or LF anywhere, even at an end, refuses the
  // message.
  if (HasLineBreak(message.Address) || HasLineBreak(message.Subject))
    return K9_ERR_HEADER_INJECTION;
  const std::string address = TrimBlanks(message.Address);
  if (address.empty() || address.size() > kMaxAddressBytes || HasControlCharacter(address) ||
      !IsValidUtf8(address))
    return K9_ERR_BAD_ADDRESS;
  if (!IsKnownAddressType(message.AddressType)) return K9_ERR_NO_TRANSPORT;
  // For SMS the address must also parse as a number here, so SpoolSms's own check normally passes.
  if (message.AddressType == 'Q' && !SmsNumberOf(address)) return K9_ERR_BAD_ADDRESS;
  if (!message.MessageId.empty() && !IsValidMessageId(message.MessageId)) return K9_ERR_ARGUMENT;
  return 0;
}

std::optional<std::string> SmsNumberOf(const std::string& address) {
  std::string number;
  for (char c : TrimBlanks(address))
    if (c != ' ') number += c;
  std::string prefix;
  // Only one leading '+' or 's' is stripped; 's' is kept as the prefix and '+' dropped, e.g. "
  // +420 123 456" gives "420123456" and "s1234" gives "s1234".
  if (!number.empty() && (number[0] == '+' || number[0] == 's')) {
    if (number[0] == 's') prefix = "s";
    number.erase(0, 1);
  }
  // No digits at all, or more than 20, is not a number.
  if (number.empty() || number.size() > kMaxSmsDigits) return std::nullopt;
  for (char c : number)
    if (c < '0' || c > '9') return std::nullopt;
  return prefix + number;
}

std::string ComposeMail(const StatusMessage& message, const MailHeaders& headers) {
  std::string mail;
  if (!headers.From.empty()) mail += "From: " + headers.From + "\n";
  mail += "To: " + TrimBlanks(message.Address) + "\n";
  if (headers.WithAddressType) mail += std::string("X-Address-Type: ") + message.AddressType + "\n";
  // The name length of "Subject: " (9) lets HeaderText count it on the first line when folding.
  mail += "Subject: " + HeaderText(ToUtf8(message.Subject), sizeof "Subject: " - 1) + "\n";
  mail += "Date: " + MailDate(headers.Now) + "\n";
  mail += "Message-ID: <" + headers.MessageId + ">\n";
  mail += "Auto-Submitted: auto-generated\n";
  mail += "MIME-Version: 1.0\n";
  mail += "Content-Type: text/plain; charset=UTF-8\n";
  const std::string body = BodyText(message);
  // A line over 998 bytes cannot go as 7bit or 8bit, so the whole body is base64-encoded.
  if (HasLongLine(body)) {
    mail += "Content-Transfer-Encoding: base64\n\n" + Base64Lines(body);
  } else {
    // 7bit only when every byte is below 0x80.
    mail += std::string("Content-Transfer-Encoding: ") + (IsPlainAscii(body) ? "7bit" : "8bit");
    mail += "\n\n" + body;
  }
  return mail;
}

std::string ComposeSmsFile(const std::string& number, const StatusMessage& message) {
  // The subject becomes the first line of the SMS text, followed by the body.
  std::string text = NormalizedLines(ToUtf8(message.Subject));
  if (!text.empty()) text += '\n';
  text += BodyText(message);
  std::string file = "To: " + number + "\n";
  // The alphabet line is added only when the text has a byte of 0x80 or more.
  if (!IsPlainAscii(text)) file += "Alphabet: UTF-8\n";
  return file + "\n" + text;
}

}  // namespace agentk9

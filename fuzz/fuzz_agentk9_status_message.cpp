// The mail-gateway library's check and composition of a status message on
// arbitrary fields: address, address type, subject, text and Message-ID,
// separated in the input by NUL bytes (the type is the first byte of its
// field). Properties: a message the check lets through composes into a
// mail whose header section has only the library's fields, each once, no
// line over 998 bytes, and the Message-ID asked for; an SMS number is
// digits with at most an 's' before them.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "message_id.h"
#include "status_message.h"
#include "vesta/agentk9.h"

namespace {

std::vector<std::string> Fields(const std::string& input, size_t count) {
  std::vector<std::string> fields(1);
  for (char c : input) {
    if (c == '\0' && fields.size() < count)
      fields.emplace_back();
    else
      fields.back() += c;
  }
  fields.resize(count);
  return fields;
}

std::string FieldName(const std::string& line) { return line.substr(0, line.find(':')); }

void CheckHeaderSection(const std::string& mail, const agentk9::StatusMessage& message) {
  const size_t end = mail.find("\n\n");
  FUZZ_CHECK(end != std::string::npos);
  static const std::set<std::string> kKnown = {
      "From", "To", "X-Address-Type", "Subject", "Date", "Message-ID", "Auto-Submitted",
      "MIME-Version", "Content-Type", "Content-Transfer-Encoding"};
  std::set<std::string> seen;
  size_t start = 0;
  while (start <= end) {
    const size_t lineEnd = mail.find('\n', start);
    const std::string line = mail.substr(start, lineEnd - start);
    FUZZ_CHECK(line.size() <= 998);
    FUZZ_CHECK(!line.empty());
    if (line[0] == ' ' || line[0] == '\t') {
      FUZZ_CHECK(line.find_first_not_of(" \t") != std::string::npos);
    } else {
      FUZZ_CHECK(kKnown.count(FieldName(line)) == 1);
      FUZZ_CHECK(seen.insert(FieldName(line)).second);
    }
    start = lineEnd + 1;
  }
  // All of them in the header section, none pushed into the body.
  for (const char* field : {"To", "Subject", "Date", "Message-ID", "MIME-Version", "Content-Type"})
    FUZZ_CHECK(seen.count(field) == 1);
  FUZZ_CHECK(mail.substr(0, end + 1).find("\nMessage-ID: <" + message.MessageId + ">\n") !=
             std::string::npos);
}

void CheckSmsNumber(const std::string& address) {
  const auto number = agentk9::SmsNumberOf(address);
  if (!number) return;
  const size_t digits = (*number)[0] == 's' ? 1 : 0;
  FUZZ_CHECK(number->size() > digits && number->size() <= 21);
  FUZZ_CHECK(number->find_first_not_of("0123456789", digits) == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> fields =
      Fields(std::string(reinterpret_cast<const char*>(data), size), 5);
  agentk9::StatusMessage message{fields[0], fields[1].empty() ? '\0' : fields[1][0], fields[2],
                                 fields[3], 1, fields[4]};
  CheckSmsNumber(message.Address);
  const int refusal = agentk9::CheckStatusMessage(message);
  if (refusal != 0) {
    FUZZ_CHECK(refusal == K9_ERR_HEADER_INJECTION || refusal == K9_ERR_BAD_ADDRESS ||
               refusal == K9_ERR_NO_TRANSPORT || refusal == K9_ERR_ARGUMENT);
    return 0;
  }
  FUZZ_CHECK(agentk9::IsKnownAddressType(message.AddressType));
  if (message.MessageId.empty()) message.MessageId = agentk9::FreshMessageId();
  FUZZ_CHECK(agentk9::IsValidMessageId(message.MessageId));
  const agentk9::MailHeaders headers{"Vesta Agent <agent@example.com>", message.MessageId,
                                     1700000000, message.AddressType != 'I'};
  CheckHeaderSection(agentk9::ComposeMail(message, headers), message);
  if (message.AddressType == 'Q') {
    const auto number = agentk9::SmsNumberOf(message.Address);
    FUZZ_CHECK(number.has_value());
    const std::string file = agentk9::ComposeSmsFile(*number, message);
    FUZZ_CHECK(file.rfind("To: " + *number + "\n", 0) == 0);
  }
  return 0;
}

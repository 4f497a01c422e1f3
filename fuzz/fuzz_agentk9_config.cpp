// The mail-gateway library's configuration parser on arbitrary text.
// Properties: a text is either refused with the line that failed, or every
// mailbox it gives fits its record fields, has an absolute Maildir path and
// a number of its own, and the timeout lies within its bounds.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "config_file.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const agentk9::ConfigResult result = agentk9::ParseConfig(text);
  if (!result.Ok) {
    FUZZ_CHECK(result.Error.rfind("line ", 0) == 0);
    return 0;
  }
  std::set<std::string> numbers;
  for (const agentk9::MailboxConfig& mailbox : result.Config.Mailboxes) {
    FUZZ_CHECK(!mailbox.Name.empty() && mailbox.Name.size() <= 59);
    FUZZ_CHECK(!mailbox.Number.empty() && mailbox.Number.size() <= 39);
    FUZZ_CHECK(!mailbox.Maildir.empty() && mailbox.Maildir[0] == '/');
    FUZZ_CHECK(numbers.insert(mailbox.Number).second);
  }
  const agentk9::TransportConfig& transport = result.Config.Transport;
  FUZZ_CHECK(transport.SendmailTimeoutSeconds >= 1 && transport.SendmailTimeoutSeconds <= 3600);
  FUZZ_CHECK(transport.Sendmail[0] == '/' && transport.SmsSpool[0] == '/');
  return 0;
}

#pragma once
// The configuration file named by the agent: transports and one mailbox per
// extension. Format (README.md): "[transport]" and repeated "[mailbox]"
// sections of "key = value" lines; '#' or ';' begins a comment line.
#include <string>
#include <vector>

namespace agentk9 {

struct MailboxConfig {
  std::string Name;     // at most 59 bytes: it fills a 60-byte record field
  std::string Number;   // the exchange extension, at most 39 bytes
  std::string Maildir;  // absolute path of the folder holding tmp/, new/, cur/
};

struct TransportConfig {
  std::string Sendmail = "/usr/sbin/sendmail";
  int SendmailTimeoutSeconds = 10;  // the agent waits meanwhile
  std::string SmsSpool = "/var/spool/sms/outgoing";
  std::string MailSpool;  // empty: the other address types have no transport
  std::string From;       // empty: sendmail chooses the sender
};

struct GatewayConfig {
  TransportConfig Transport;
  std::vector<MailboxConfig> Mailboxes;
};

struct ConfigResult {
  bool Ok = false;
  std::string Error;  // "line N: ..." when not Ok
  GatewayConfig Config;
};

ConfigResult ParseConfig(const std::string& text);
ConfigResult LoadConfigFile(const std::string& path);

}  // namespace agentk9

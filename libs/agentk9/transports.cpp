/*
 * Delivers a checked status message by address type: 'I' is piped to sendmail, 'Q' is written as
 * an smstools file to the SMS spool, and every other type becomes a mail file in the mail spool.
 * Send fills in a missing message identifier before branching, so the log lines and the Message-ID
 * header carry the same one. The configuration and stop flag are only read. Sendmail runs as a
 * child with a time-out and the stop flag, and ResultOf maps how it ended to a K9_ERR_ code.
 */
#include "transports.h"

#include <ctime>

#include "child_process.h"
#include "debug_log.h"
#include "file_io.h"
#include "message_id.h"
#include "vesta/agentk9.h"

namespace agentk9 {
namespace {

// Maps the child's end to a result and fills why for the log; exit 0 counts only when the child
// also took all the input, otherwise K9_ERR_SENDMAIL_UNREAD.
int ResultOf(const ChildOutcome& outcome, std::string& why) {
  using Kind = ChildOutcome::Kind;
  switch (outcome.How) {
    case Kind::Exited:
      why = "exit status " + std::to_string(outcome.Code);
      if (outcome.Code != 0) return K9_ERR_SENDMAIL_FAILED;
      if (outcome.InputTaken) return 0;
      why += " before it read the whole mail";
      return K9_ERR_SENDMAIL_UNREAD;
    case Kind::Signalled:
      why = "signal " + std::to_string(outcome.Code);
      return K9_ERR_SENDMAIL_FAILED;
    case Kind::NotStarted:
      why = "not started: " + ErrnoText(outcome.Code);
      return K9_ERR_SENDMAIL_MISSING;
    case Kind::TimedOut:
      why = "killed after the time-out";
      return K9_ERR_SENDMAIL_TIMEOUT;
    case Kind::Stopped:
      why = "stopped";
      return K9_ERR_STOPPED;
    case Kind::Lost:
      // Lost leaves the switch for the shared failure below, as does any value the switch does not
      // name.
      break;
  }
  why = "its end was not seen (reaped elsewhere)";
  return K9_ERR_SENDMAIL_FAILED;
}

}  // namespace

int Transports::Send(StatusMessage message) const {
  // The message is taken by value, so the fresh identifier does not reach the caller's copy.
  if (message.MessageId.empty()) message.MessageId = FreshMessageId();
  Log(LogLevel::Debug, std::string("message of type ") +
                           (message.AddressType ? message.AddressType : '0') + " with flag " +
                           std::to_string(static_cast<unsigned char>(message.Flag)));
  switch (message.AddressType) {
    case 'I':
      return SendThroughSendmail(message);
    case 'Q':
      return SpoolSms(message);
    default:
      return SpoolMail(message);
  }
}

MailHeaders Transports::HeadersFor(const StatusMessage& message, bool withAddressType) const {
  // The time is read at each call, so the Date header is the time of sending.
  return {config_.From, message.MessageId, time(nullptr), withAddressType};
}

int Transports::SendThroughSendmail(const StatusMessage& message) const {
  const std::string mail = ComposeMail(message, HeadersFor(message, false));
  // -t takes recipients from the headers and -i keeps a line with a single dot from ending the
  // input; the configured seconds are passed as milliseconds.
  const ChildOutcome outcome = RunWithInput(config_.Sendmail, {"-t", "-i"}, mail,
                                            config_.SendmailTimeoutSeconds * 1000, stop_);
  std::string why;
  const int result = ResultOf(outcome, why);
  if (result == 0) {
    Log(LogLevel::Notice, "mail <" + message.MessageId + "> to " + message.Address +
                              " handed to " + config_.Sendmail);
  } else {
    Log(LogLevel::Error, "mail <" + message.MessageId + "> to " + message.Address +
                             " refused: " + config_.Sendmail + " " + why);
  }
  if (!outcome.Output.empty()) Log(LogLevel::Debug, "sendmail said: " + outcome.Output);
  return result;
}

int Transports::WriteSpoolFile(const std::string& folder, const std::string& name,
                               const std::string& content) const {
  // A stop request refuses spooling before any file is written.
  if (stop_.load(std::memory_order_relaxed)) return K9_ERR_STOPPED;
  std::string error;
  // Written with mode 0644; any failure is logged and reported as K9_ERR_SPOOL.
  if (!WriteFileAtomically(folder, name, content, 0644, error)) {
    Log(LogLevel::Error, "spool file refused: " + error);
    return K9_ERR_SPOOL;
  }
  Log(LogLevel::Notice, "spooled " + folder + "/" + name);
  return 0;
}

int Transports::SpoolSms(const StatusMessage& message) const {
  const std::optional<std::string> number = SmsNumberOf(message.Address);
  // Checked again here because Send does not call CheckStatusMessage itself.
  if (!number) return K9_ERR_BAD_ADDRESS;
  return WriteSpoolFile(config_.SmsSpool, "agentk9." + UniqueStem(),
                        ComposeSmsFile(*number, message));
}

int Transports::SpoolMail(const StatusMessage& message) const {
  // Without a mail spool folder these address types have no transport.
  if (config_.MailSpool.empty()) {
    Log(LogLevel::Error, std::string("message of type ") + message.AddressType +
                             " refused: no mail_spool configured");
    return K9_ERR_NO_TRANSPORT;
  }
  // Unlike sendmail mail, the spooled file carries the X-Address-Type header.
  return WriteSpoolFile(config_.MailSpool, "agentk9." + UniqueStem() + ".eml",
                        ComposeMail(message, HeadersFor(message, true)));
}

}  // namespace agentk9

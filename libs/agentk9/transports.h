#pragma once
// Hands a status message over: 'I' to sendmail, 'Q' to the smstools
// outgoing spool, the other known address types to the mail spool folder.
// Nothing changes after construction, so sends may run on any thread.
#include <atomic>

#include "config_file.h"
#include "status_message.h"

namespace agentk9 {

class Transports {
 public:
  Transports(TransportConfig config, const std::atomic<bool>& stop)
      : config_(std::move(config)), stop_(stop) {}

  // 0 only when the message was handed over; else a K9_ERR_ number. A
  // message checked by CheckStatusMessage; without an identifier it gets a
  // fresh one.
  int Send(StatusMessage message) const;

 private:
  int SendThroughSendmail(const StatusMessage& message) const;
  int SpoolSms(const StatusMessage& message) const;
  int SpoolMail(const StatusMessage& message) const;
  int WriteSpoolFile(const std::string& folder, const std::string& name,
                     const std::string& content) const;
  MailHeaders HeadersFor(const StatusMessage& message, bool withAddressType) const;

  TransportConfig config_;
  const std::atomic<bool>& stop_;
};

}  // namespace agentk9

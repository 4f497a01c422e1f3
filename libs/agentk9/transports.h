#pragma once
// Hands a status message over: 'I' to sendmail, 'Q' to the smstools
// outgoing spool, every other address type to the mail spool folder.
#include <atomic>

#include "config_file.h"
#include "status_message.h"

namespace agentk9 {

class Transports {
 public:
  Transports(TransportConfig config, const std::atomic<bool>& stop)
      : config_(std::move(config)), stop_(stop) {}

  // 0 only when the message was handed over; else a K9_ERR_ number.
  int Send(const StatusMessage& message);

 private:
  int SendThroughSendmail(const StatusMessage& message);
  int SpoolSms(const StatusMessage& message);
  int SpoolMail(const StatusMessage& message);
  int WriteSpoolFile(const std::string& folder, const std::string& name,
                     const std::string& content);
  MailHeaders HeadersFor(bool withAddressType) const;

  TransportConfig config_;
  const std::atomic<bool>& stop_;
};

}  // namespace agentk9

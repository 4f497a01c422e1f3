#pragma once
// One initialised library: the mailboxes with what the agent has confirmed
// of each, the reads waiting for confirmation, the blocks handed out, the
// number registry and the transports.
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config_file.h"
#include "file_io.h"
#include "mailbox_scan.h"
#include "number_registry.h"
#include "record_block.h"
#include "status_message.h"
#include "transports.h"
#include "vesta/agentk9.h"

namespace agentk9 {

struct StartSettings {
  std::string ConfigPath;
  std::string User;
  std::string WorkDirectory;
  std::string Password;
};

class Gateway {
 public:
  // 0 and a gateway, or a K9_ERR_ number.
  static int Open(const StartSettings& settings, const std::atomic<bool>& stop,
                  std::unique_ptr<Gateway>& gateway);
  ~Gateway();

  bool AnyChange();
  int ReadList(int32_t mode, TK9Mailbox** head);
  int ReadOne(int32_t mode, const TK9Mailbox* listed, TK9Mailbox** current);
  int ConfirmList(TK9Mailbox* head);
  int ConfirmOne(TK9Mailbox* current);
  // Touches nothing the reads change: may run beside them on another thread.
  int Send(const StatusMessage& message) const;

 private:
  // What the agent knows of a mailbox.
  enum class Knowledge { Nothing, Confirmed, FailureReported };
  struct MailboxState {
    MailboxConfig Config;
    Knowledge Known = Knowledge::Nothing;
    MessageSet Confirmed;
    FolderStamp Stamp;
  };
  struct PendingScan {
    MessageSet Present;
    FolderStamp Stamp;
  };
  struct ListRead {
    bool Open = false;
    const void* Head = nullptr;
    std::map<size_t, PendingScan> Pending;  // by mailbox index
  };
  struct SingleRead {
    bool Open = false;
    size_t Mailbox = 0;
    bool Failed = false;
    const void* Listed = nullptr;  // what the agent's variable held
    PendingScan Pending;
  };

  Gateway(GatewayConfig config, StartSettings settings, UniqueFd lock, std::string registryPath,
          const std::atomic<bool>& stop);

  // Adds what a read reports of one mailbox; false on a stop.
  bool ReportMailbox(int32_t mode, size_t index, std::vector<ReportedMailbox>& reports);
  MailboxScan ScanSettled(const MailboxConfig& mailbox);
  std::optional<size_t> MailboxOf(const TK9Mailbox* record) const;
  void Adopt(MailboxState& state, PendingScan pending);
  void SaveRegistry();

  StartSettings settings_;
  UniqueFd lock_;
  NumberRegistry registry_;
  MailboxScanner scanner_;
  Transports transports_;
  std::vector<MailboxState> mailboxes_;
  std::vector<uint8_t> listBlock_, singleBlock_;
  ListRead list_;
  SingleRead single_;
};

}  // namespace agentk9

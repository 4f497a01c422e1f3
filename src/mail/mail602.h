#pragma once
// TMail602: the agent's mail gateway. It loads the mail-gateway library,
// holds the gateway's and the local traps' settings, keeps the exchange's
// mailbox counts in step with the mailboxes and sends traps. When the
// library is missing or refuses to start the object is not ready and every
// mail feature is skipped. Mails are handed to the library on a sending
// thread of their own (sendmail may take its time); each result comes back
// on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "language/text_numbers.h"
#include "mail/k9_functions.h"
#include "mail/message_ids.h"
#include "platform/system/datetime.h"
#include "platform/core/worker_thread.h"

class TData;
class TIniFile;

enum TTrapKind { trapFailure = 1, trapRecovery = 2 };

// What the gateway needs of the agent around it.
struct TMailHooks {
  std::function<void(const std::string& tag, const std::string& text)> LogEvent;
  // Language text of section [Text].
  std::function<std::string(SectionTextNumber)> ReadText;
  // Extended logging of the mailbox cycle ([Log] Extent).
  std::function<bool()> Extent;
  // Thread-safe: runs a function on the main thread (the results of sends).
  std::function<void(std::function<void()>)> Post;
  // The platform's clock, for the Message-IDs.
  std::function<TDateTime()> Now;
  // A local trap's result, on the main thread (0 = sent).
  std::function<void(int result)> OnTrapResult;
};

// One mail for the library's sending call.
struct TOutgoingMail {
  std::string Address;
  char Type = 0;
  std::string Subject, Text;
  char Flag = 0;
  // Without the angle brackets; empty: the library makes one.
  std::string MessageId;
};

// The result of a mail that was never handed to the library: too many
// mails wait for the sending thread.
constexpr int kMailQueueFull = -2;

class TMail602 {
 public:
  // Loads the library from folder, then through the system's search path.
  TMail602(const std::string& folder, TMailHooks hooks);
  // A library already at hand.
  TMail602(const TK9Functions& functions, TMailHooks hooks);
  ~TMail602();
  TMail602(const TMail602&) = delete;
  TMail602& operator=(const TMail602&) = delete;

  bool Ready() const { return ready_; }
  // Why the library could not be used (empty when it was loaded whole).
  std::string LoadError() const;
  // Why it refused to start (empty when it started or was not asked).
  std::string InitError() const;

  void LoadMailSettings(const TIniFile& ini);
  void SaveMailSettings(TIniFile& ini) const;
  void SaveTrapSettings(TIniFile& ini) const;
  // Initialises the library; a refusal leaves the gateway not ready.
  bool InitMailGateway();
  // Drops the mails not yet handed over and cuts a send in progress short.
  void StopMailAction();
  // Waits for the sending thread (cutting its send short when
  // StopMailAction has not), then shuts the library down.
  void ShutdownMailGateway();

  // One mailbox cycle: true when the counts in data were brought up to date
  // and the 'M' packet is to be sent.
  bool ReadMailboxChanges(TData& data);

  // A local trap, with a Message-ID of its own; false when nothing was to
  // be sent. Its log line follows the library's result.
  bool SendTrap(TTrapKind kind);
  // Hands mail to the library on the sending thread; done runs later on the
  // main thread with the library's result (0 = sent), unless the gateway
  // has gone by then, or at once with kMailQueueFull. False, and done never runs, when the
  // gateway is not ready or has been stopped.
  bool SendStatusMessage(const TOutgoingMail& mail, std::function<void(int result)> done);
  // A send is waiting, running, or its result is on its way.
  bool Sending() const { return sender_ && sender_->Busy(); }
  // A new Message-ID; what says what is sent ("slot2").
  std::string NewMessageId(const std::string& what) { return messageIds_.Make(what); }

  // Settings; the capacities are in characters.
  static constexpr size_t kPathCapacity = 100, kPasswordCapacity = 20, kTextCapacity = 100,
                          kFailureTextCapacity = 200;
  std::string ConfigPath, User, Password, WorkDirectory;
  std::string TrapAddress, TrapSubject, MessageComOn, MessageComOff;
  char TrapAddressType = 0;
  uint32_t DebugLevel = 0;

  bool FullReadDue = true;
  // Every message counted so far: its type and the library's number.
  std::vector<std::pair<char, uint32_t>> KnownMessages;

 private:
  struct MailboxCounts;
  // The mailbox cycle's error texts, fetched once per cycle.
  struct CycleTexts {
    std::string ReadAgain, ReadFailed, ListFailed;
  };
  void TakeOverMailbox(TK9Mailbox* listed, const TK9Mailbox& record, const void* block,
                       TK9ReadRequest& request, TData& data);
  MailboxCounts CountGroups(const TK9Mailbox& record, const void* block, int mode);
  void NoteMessage(char type, uint32_t number);
  bool ForgetMessage(uint32_t number, char& type);
  bool Extent() const { return hooks_.Extent && hooks_.Extent(); }
  void Log(const std::string& tag, const std::string& text) const;
  void JoinSender();
  // On the sending thread.
  int CallSend(const TOutgoingMail& mail) const;
  void LogTrapResult(const TOutgoingMail& trap, int result) const;

  std::unique_ptr<TSharedLibrary> library_;
  // The work directory when the settings name none; made private at start.
  std::string defaultWorkDirectory_;
  // The configuration file when the settings name none: the one the
  // package installs beside the program, when it is there.
  std::string defaultConfigPath_;
  int initResult_ = 0;
  TK9Functions k9_;
  TMailHooks hooks_;
  bool ready_ = false;
  bool initialised_ = false;
  bool stopped_ = false;
  CycleTexts texts_;
  TMessageIds messageIds_;
  // Made when the library is initialised; the one thread that sends.
  std::unique_ptr<TWorkerThread> sender_;
};

/*
 * Gateway ties together the configuration, a locked work directory, the saved number registry, the
 * maildir scanner and the transports. Open checks all of these and trims the registry to the
 * configured mailboxes. Reads work in two steps. ReadList or ReadOne hands out a record block and
 * keeps the scan as pending. Only ConfirmList or ConfirmOne, called with that same pointer, adopts
 * the scan as the mailbox's confirmed set and stamp, which later reads compare against. A new
 * ReadList drops any unconfirmed read.
 */
#include "gateway.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "change_report.h"
#include "debug_log.h"

namespace agentk9 {
namespace {

// ReadOne scans up to this many times while the listing is unstable; an error ends the retries at
// once.
constexpr int kSettleAttempts = 3;

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The work directory exists (one level is created) and is a directory.
bool PrepareWorkDirectory(const std::string& path) {
  if (path.empty()) return false;
  // Only the last path component is created, so a missing parent fails here. An existing path
  // passes only if stat shows a directory.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Held for the library's life: two agents must not number into one file.
int LockWorkDirectory(const std::string& path, UniqueFd& lock) {
  lock.Reset(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  struct stat st {};
  // The lock file must belong to the effective user; a file owned by anyone else is refused.
  if (!lock.Valid() || fstat(lock.Get(), &st) != 0 || st.st_uid != geteuid()) {
    Log(LogLevel::Error,
        "cannot use " + path + ": " + (lock.Valid() ? "not ours" : ErrnoText(errno)));
    return K9_ERR_WORK_DIRECTORY;
  }
  // LOCK_NB fails at once instead of waiting. The lock lasts as long as the descriptor, which the
  // gateway keeps in lock_.
  if (flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
    Log(LogLevel::Error, path + " is held by another agent");
    return K9_ERR_WORK_DIRECTORY_IN_USE;
  }
  return 0;
}

std::string FileStem(const std::string& workDirectory) {
  // Files are named per effective uid: work directory /w and uid 1000 give /w/agentk9-1000.lock
  // and /w/agentk9-1000.numbers.
  return workDirectory + "/agentk9-" + std::to_string(geteuid());
}

std::string CountsText(const ReportedMailbox& report) {
  std::string text;
  for (const ReportedGroup& group : report.Groups) {
    size_t gone = 0;
    // A message with nonzero Flags counts as gone. A group of five messages with two flagged adds
    // " K:3+/2-", where K is the group's kind character.
    for (const ReportedMessage& message : group.Messages) gone += message.Flags != 0;
    text += std::string(" ") + static_cast<char>(group.Kind) + ":" +
            std::to_string(group.Messages.size() - gone) + "+/" + std::to_string(gone) + "-";
  }
  return text;
}

}  // namespace

int Gateway::Open(const StartSettings& settings, const std::atomic<bool>& stop,
                  std::unique_ptr<Gateway>& gateway) {
  const ConfigResult config = LoadConfigFile(settings.ConfigPath);
  if (!config.Ok) {
    Log(LogLevel::Error, "configuration refused: " + config.Error);
    return K9_ERR_CONFIG;
  }
  const std::string workDirectory = WithoutTrailingSlashes(settings.WorkDirectory);
  if (!PrepareWorkDirectory(workDirectory)) {
    Log(LogLevel::Error, "work directory \"" + workDirectory + "\" cannot be used");
    return K9_ERR_WORK_DIRECTORY;
  }
  UniqueFd lock;
  if (const int error = LockWorkDirectory(FileStem(workDirectory) + ".lock", lock)) return error;
  gateway.reset(new Gateway(config.Config, settings, std::move(lock),
                            FileStem(workDirectory) + ".numbers", stop));
  std::string error;
  // The gateway already exists here, so a failed registry load drops it and returns an error.
  if (!gateway->registry_.Load(error)) {
    Log(LogLevel::Error, error);
    gateway.reset();
    return K9_ERR_WORK_DIRECTORY;
  }
  std::set<std::string> numbers;
  for (const MailboxState& state : gateway->mailboxes_) numbers.insert(state.Config.Number);
  // Numbers of mailboxes no longer configured are dropped, and the result is saved at once. A
  // failed save is only logged.
  gateway->registry_.KeepOnly(numbers);
  gateway->SaveRegistry();
  Log(LogLevel::Notice, "ready with " + std::to_string(numbers.size()) + " mailboxes from " +
                            settings.ConfigPath + ", work directory " + workDirectory);
  return 0;
}

Gateway::Gateway(GatewayConfig config, StartSettings settings, UniqueFd lock,
                 std::string registryPath, const std::atomic<bool>& stop)
    : settings_(std::move(settings)),
      lock_(std::move(lock)),
      registry_(std::move(registryPath)),
      scanner_(registry_, stop),
      transports_(config.Transport, stop) {
  // Each configured mailbox starts as Knowledge::Nothing, with an empty confirmed set.
  for (MailboxConfig& mailbox : config.Mailboxes) {
    mailboxes_.emplace_back();
    mailboxes_.back().Config = std::move(mailbox);
  }
}

Gateway::~Gateway() {
  SaveRegistry();
  // The password is kept for transports that log in; none of ours does yet.
  explicit_bzero(settings_.Password.data(), settings_.Password.size());
}

void Gateway::SaveRegistry() {
  std::string error;
  if (!registry_.Save(error)) Log(LogLevel::Error, "message numbers not saved: " + error);
}

// Returns at the first mailbox that was never confirmed, that failed before but is readable again,
// or whose times or listing moved since its stamp. ChangedSince may refresh that stamp's time.
bool Gateway::AnyChange() {
  for (MailboxState& state : mailboxes_) {
    switch (state.Known) {
      case Knowledge::Nothing:
        return true;
      case Knowledge::FailureReported:
        if (scanner_.Readable(state.Config)) return true;
        break;
      case Knowledge::Confirmed:
        if (scanner_.ChangedSince(state.Config, state.Stamp)) return true;
        break;
    }
  }
  return false;
}

bool Gateway::ReportMailbox(int32_t mode, size_t index, std::vector<ReportedMailbox>& reports) {
  MailboxState& state = mailboxes_[index];
  if (mode == K9_READ_CHANGES) {
    switch (state.Known) {
      case Knowledge::Nothing:
        // No scan is made pending here, so the mailbox stays Nothing and is reported this way on
        // every changes read until a ReadOne of it is confirmed.
        reports.push_back(ReadAgainReport(state.Config));
        return true;
      case Knowledge::FailureReported:  // told once; again when it can be read
        if (scanner_.Readable(state.Config)) reports.push_back(ReadAgainReport(state.Config));
        return true;
      case Knowledge::Confirmed:
        if (!scanner_.ChangedSince(state.Config, state.Stamp)) return true;
        break;
    }
  }
  MailboxScan scan = scanner_.Scan(state.Config);
  // A stop aborts the whole list read; ReadList then discards every pending scan.
  if (scan.Error == K9_ERR_STOPPED) return false;
  // An error or a moving folder yields a read-again record and no pending scan, so the confirmed
  // state stays as it was.
  if (scan.Error || !scan.Stable) {
    reports.push_back(ReadAgainReport(state.Config));
    return true;
  }
  ReportedMailbox report = mode == K9_READ_ALL ? FullReport(state.Config, scan.Present)
                                               : ChangeReport(state.Config, state.Confirmed, scan);
  Log(LogLevel::Info, "mailbox " + state.Config.Number +
                          (mode == K9_READ_ALL ? " all:" : " changes:") + CountsText(report));
  // In changes mode a mailbox with nothing new or gone adds no record. Its scan is still pending,
  // so confirming the list moves its stamp forward.
  if (mode == K9_READ_ALL || HasMessages(report)) reports.push_back(std::move(report));
  list_.Pending[index] = {std::move(scan.Present), scan.Stamp};
  return true;
}

int Gateway::ReadList(int32_t mode, TK9Mailbox** head) {
  if (!head) return K9_ERR_ARGUMENT;
  *head = nullptr;
  if (mode != K9_READ_ALL && mode != K9_READ_CHANGES) return K9_ERR_ARGUMENT;
  list_ = {};
  single_ = {};
  // Swapping with an empty vector frees the old blocks, so pointers handed out by earlier reads
  // are no longer valid.
  std::vector<uint8_t>().swap(listBlock_);
  std::vector<uint8_t>().swap(singleBlock_);
  std::vector<ReportedMailbox> reports;
  for (size_t i = 0; i < mailboxes_.size(); ++i) {
    if (!ReportMailbox(mode, i, reports)) {
      list_ = {};
      return K9_ERR_STOPPED;
    }
  }
  SaveRegistry();
  // With no records head stays null, yet the list is still open and can be confirmed with a null
  // head.
  if (!reports.empty()) {
    if (const int error = BuildRecordBlock(reports, listBlock_)) {
      list_ = {};
      return error;
    }
    *head = reinterpret_cast<TK9Mailbox*>(listBlock_.data());
  }
  list_.Open = true;
  list_.Head = *head;
  return 0;
}

MailboxScan Gateway::ScanSettled(const MailboxConfig& mailbox) {
  MailboxScan scan;
  for (int attempt = 0; attempt < kSettleAttempts; ++attempt) {
    scan = scanner_.Scan(mailbox);
    if (scan.Error || scan.Stable) break;
  }
  return scan;
}

std::optional<size_t> Gateway::MailboxOf(const TK9Mailbox* record) const {
  // Number may fill the field without a terminator, so strnlen bounds the copy.
  const std::string number(record->Number, strnlen(record->Number, sizeof record->Number));
  for (size_t i = 0; i < mailboxes_.size(); ++i)
    if (mailboxes_[i].Config.Number == number) return i;
  return std::nullopt;
}

int Gateway::ReadOne(int32_t mode, const TK9Mailbox* listed, TK9Mailbox** current) {
  if (!current || mode != K9_READ_ALL) return K9_ERR_ARGUMENT;
  // A listed record takes precedence over the one the agent's variable points to.
  const TK9Mailbox* record = listed ? listed : *current;
  const std::optional<size_t> index = record ? MailboxOf(record) : std::nullopt;
  if (!index) return K9_ERR_ARGUMENT;
  const MailboxConfig& mailbox = mailboxes_[*index].Config;
  // Read now, it replaces whatever the open list read holds for the mailbox.
  list_.Pending.erase(*index);
  // The single read opens marked as failed, so a scan error confirmed later records
  // FailureReported. A stop clears the read instead.
  single_ = {true, *index, true, *current, {}};
  std::vector<uint8_t>().swap(singleBlock_);
  MailboxScan scan = ScanSettled(mailbox);
  // The scan may have registered new numbers even when it fails, so the registry is saved first.
  SaveRegistry();
  if (scan.Error == K9_ERR_STOPPED) single_ = {};
  if (scan.Error) return scan.Error;
  const ReportedMailbox report = FullReport(mailbox, scan.Present);
  if (const int error = BuildRecordBlock({report}, singleBlock_)) return error;
  Log(LogLevel::Info, "mailbox " + mailbox.Number + " read again:" + CountsText(report));
  *current = reinterpret_cast<TK9Mailbox*>(singleBlock_.data());
  // Failed is cleared only after the block is built and handed out.
  single_.Failed = false;
  single_.Pending = {std::move(scan.Present), scan.Stamp};
  return 0;
}

void Gateway::Adopt(MailboxState& state, PendingScan pending) {
  state.Known = Knowledge::Confirmed;
  state.Confirmed = std::move(pending.Present);
  state.Stamp = pending.Stamp;
}

int Gateway::ConfirmList(TK9Mailbox* head) {
  // Only the head pointer from the last ReadList confirms. A second confirm fails, because list_
  // is reset below.
  if (!list_.Open || head != list_.Head) return K9_ERR_NOT_PENDING;
  for (auto& [index, pending] : list_.Pending) Adopt(mailboxes_[index], std::move(pending));
  list_ = {};
  return 0;
}

int Gateway::ConfirmOne(TK9Mailbox* current) {
  if (!single_.Open) return K9_ERR_NOT_PENDING;
  MailboxState& state = mailboxes_[single_.Mailbox];
  if (single_.Failed) {
    // The agent has seen the error: it is not reported again until the
    // mailbox can be read.
    if (current && current != single_.Listed) return K9_ERR_NOT_PENDING;
    state.Known = Knowledge::FailureReported;
    state.Confirmed.clear();
  } else {
    // A successful read is confirmed only with the address of the block handed out.
    if (current != static_cast<const void*>(singleBlock_.data())) return K9_ERR_NOT_PENDING;
    Adopt(state, std::move(single_.Pending));
  }
  single_ = {};
  return 0;
}

int Gateway::Send(const StatusMessage& message) const {
  if (const int refusal = CheckStatusMessage(message)) {
    Log(LogLevel::Error, "message refused (error " + std::to_string(refusal) + ")");
    return refusal;
  }
  return transports_.Send(message);
}

}  // namespace agentk9

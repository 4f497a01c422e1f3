/*
 * Runs TMail602's lifecycle. Construction loads the library and looks up its entry points,
 * LoadMailSettings fills the public settings from the INI file, and InitMailGateway starts the
 * library with them and creates the sending thread. ShutdownMailGateway joins that thread before
 * shutting the library down. Each mail goes through SendStatusMessage, which queues CallSend on
 * the worker and hands the result to a callback on the main thread. The flags ready_, initialised_
 * and stopped_ gate every step: a failed load or init clears ready_, and StopMailAction sets
 * stopped_, after which no further mail is accepted.
 */
#include "mail/mail602.h"

#include <cstdlib>

#include "mail/k9_error_text.h"
#include "mail/password_scrambler.h"
#include "platform/core/application.h"
#include "platform/system/host_name.h"
#include "platform/system/ini_file.h"
#include "platform/system/private_folder.h"
#include "platform/system/utf8_text.h"

namespace {
// Accepts one to eight hex digits after an optional 0x or 0X, so the value fits uint32_t. For
// example, "0x1F" gives 31, while "", "0x" and "12G" fail: the first two are empty once the prefix
// is gone, and in "12G" end stops at the 'G'.
bool ParseHex(std::string text, uint32_t& value) {
  if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) text.erase(0, 2);
  if (text.empty() || text.size() > 8) return false;
  char* end = nullptr;
  value = static_cast<uint32_t>(std::strtoul(text.c_str(), &end, 16));
  return *end == '\0';
}
}  // namespace

TMail602::TMail602(const std::string& folder, TMailHooks hooks)
    : hooks_(std::move(hooks)), messageIds_(LocalHostName(), hooks_.Now) {
  library_ = std::make_unique<TSharedLibrary>(folder, AGENTK9_LIBRARY_NAME);
  // Ready needs both the library loaded and all ten mandatory entry points found; the optional Id
  // call may still be null.
  ready_ = library_->Loaded() && LookUpK9Functions(*library_, k9_);
  const std::string shipped = folder + "/agentk9.conf";
  // Only a shipped conf that exists becomes the default. Otherwise ConfigPath defaults to empty,
  // and InitError reports the missing setting rather than a library error.
  if (FileExists(shipped)) defaultConfigPath_ = shipped;
}

TMail602::TMail602(const TK9Functions& functions, TMailHooks hooks)
    : k9_(functions), hooks_(std::move(hooks)), ready_(true), messageIds_(LocalHostName(), hooks_.Now) {}

// CallSend runs on the sending thread through this object, so that thread is joined before the
// object goes away.
TMail602::~TMail602() { JoinSender(); }

std::string TMail602::LoadError() const { return library_ ? library_->Error() : std::string(); }

std::string TMail602::InitError() const {
  if (initResult_ == 0) return "";
  // An empty ConfigPath gets a text of its own, since K9InitErrorText would otherwise append an
  // empty path.
  if (initResult_ == K9_ERR_CONFIG && ConfigPath.empty())
    return "no configuration: [M602] CestaKeKonfiguraciMail602 names no file";
  return K9InitErrorText(initResult_, ConfigPath, WorkDirectory);
}

void TMail602::Log(const std::string& tag, const std::string& text) const {
  if (hooks_.LogEvent) hooks_.LogEvent(tag, text);
}

void TMail602::LoadMailSettings(const TIniFile& ini) {
  const auto read = [&](const char* section, const char* key, const std::string& defaultValue,
                        size_t capacity) {
    std::string value = ini.ReadString(section, key, defaultValue);
    std::string cut = FirstCharacters(value, capacity);
    // A value that is too long is not rejected: it is used cut to capacity, and a line is logged.
    if (cut != value)
      Log("!Err", "[" + std::string(section) + "] " + key + " is longer than " + std::to_string(capacity) +
                      " characters; only the first ones are used");
    return cut;
  };
  ConfigPath = read("M602", "CestaKeKonfiguraciMail602", defaultConfigPath_, kPathCapacity);
  User = read("M602", "Uzivatel", "", kPathCapacity);
  std::string coded = ini.ReadString("M602", "Heslo", "");
  // Heslo is stored scrambled. Decoding comes before the cut, so the 20-character limit applies to
  // the plain password.
  ScramblePassword(coded, TScramble::Decode);
  Password = FirstCharacters(coded, kPasswordCapacity);
  if (Password != coded) Log("!Err", "[M602] Heslo is longer than 20 characters; only the first ones are used");
  // Not the shared temporary folder: another user could block the library's files there.
  defaultWorkDirectory_ = PrivateFolderPath("vesta-agent");
  WorkDirectory = read("M602", "CestaKPracovnimuAdresari", defaultWorkDirectory_, kPathCapacity);
  TrapAddress = read("Trapy", "AdresaPrijemce", "", kTextCapacity);
  const std::string type = ini.ReadString("Trapy", "TypAdresyPrijemce", "");
  // Only the first character of TypAdresyPrijemce is kept; an empty value gives 0.
  TrapAddressType = type.empty() ? 0 : type[0];
  TrapSubject = read("Trapy", "Subject", "", kTextCapacity);
  // Read in this order: the language file opens at 200 and closes at 299.
  const std::string restored = hooks_.ReadText ? hooks_.ReadText(rtTrapLinkRestored) : std::string();
  const std::string failed = hooks_.ReadText ? hooks_.ReadText(rtTrapLinkFailed) : std::string();
  // The language texts serve only as defaults, and a value in [Trapy] overrides them. The failure
  // text may be 200 characters long, against 100 for the others.
  MessageComOn = read("Trapy", "ZpravaComOn", restored, kTextCapacity);
  MessageComOff = read("Trapy", "ZpravaComOff", failed, kFailureTextCapacity);
  const std::string debug = ini.ReadString("M602", "Debug", "0");
  // A value that is not valid hex falls back to 0, which is what SetDebugLevel later receives.
  if (!ParseHex(debug, DebugLevel)) {
    DebugLevel = 0;
    Log("!Err", "[M602] Debug=" + debug + " is not a hexadecimal number; 0 is used");
  }
}

void TMail602::SaveMailSettings(TIniFile& ini) const {
  std::string coded = Password;
  ScramblePassword(coded, TScramble::Code);
  ini.WriteString("M602", "CestaKeKonfiguraciMail602", ConfigPath);
  ini.WriteString("M602", "CestaKPracovnimuAdresari", WorkDirectory);
  ini.WriteString("M602", "Uzivatel", User);
  ini.WriteString("M602", "Heslo", coded);
  // The password is only scrambled: nobody but the owner and the group may read it.
  ini.RestrictToOwnerAndGroup();
}

void TMail602::SaveTrapSettings(TIniFile& ini) const {
  ini.WriteString("Trapy", "AdresaPrijemce", TrapAddress);
  ini.WriteString("Trapy", "TypAdresyPrijemce", TrapAddressType ? std::string(1, TrapAddressType) : "");
  ini.WriteString("Trapy", "Subject", TrapSubject);
  ini.WriteString("Trapy", "ZpravaComOn", MessageComOn);
  ini.WriteString("Trapy", "ZpravaComOff", MessageComOff);
}

bool TMail602::InitMailGateway() {
  if (!ready_) return false;
  std::string error;
  // Only the default work directory is made private; a directory named in the settings is left as
  // it is. A failure is logged, but initialisation goes ahead.
  if (!WorkDirectory.empty() && WorkDirectory == defaultWorkDirectory_ && !MakePrivateFolder(WorkDirectory, error))
    Log("!Err", error);
  k9_.SetDebugLevel(DebugLevel);
  initResult_ = k9_.InicializaceK9Komunikace(ConfigPath.c_str(), User.c_str(), WorkDirectory.c_str(),
                                             Password.c_str());
  // A refusal clears ready_, so every later call, including another InitMailGateway, returns
  // early. initResult_ keeps the number for InitError.
  ready_ = initResult_ == 0;
  initialised_ = ready_;
  // Without a Post hook no sender is made, and SendStatusMessage then refuses every mail.
  if (ready_ && hooks_.Post) sender_ = std::make_unique<TWorkerThread>(hooks_.Post);
  return ready_;
}

// Only a library that was initialised has anything to stop or shut down.
void TMail602::StopMailAction() {
  if (!ready_ || !initialised_) return;
  // Queued mails are dropped first, so the stop has only the send that is already running, if any,
  // to cut short.
  if (sender_) sender_->DropQueued();
  k9_.ZastavAkci();
  stopped_ = true;
}

// A send still running holds the library: it is cut short and waited for.
void TMail602::JoinSender() {
  if (!sender_) return;
  // StopMailAction runs only while a send is running and no stop has happened yet; otherwise Join
  // just waits.
  if (!stopped_ && sender_->Running()) StopMailAction();
  sender_->Join();
}

void TMail602::ShutdownMailGateway() {
  JoinSender();
  if (ready_ && initialised_) k9_.DeInicializaceK9Komunikace();
  // Clearing initialised_ keeps a second ShutdownMailGateway from calling the deinitialisation
  // again.
  initialised_ = false;
}

bool TMail602::SendTrap(TTrapKind kind) {
  if (!ready_) return false;
  // Any kind other than failure or recovery yields no message, so nothing is sent.
  const std::string* message = kind == trapFailure    ? &MessageComOff
                               : kind == trapRecovery ? &MessageComOn
                                                      : nullptr;
  // An emptied message text switches its trap off.
  if (!message || message->empty()) return false;
  TOutgoingMail trap{TrapAddress, TrapAddressType, TrapSubject, *message, 1,
                     NewMessageId("trap" + std::to_string(kind))};
  // trap is captured by value, so the callback still has the address and the text when the result
  // arrives.
  return SendStatusMessage(trap, [this, trap](int result) { LogTrapResult(trap, result); });
}

void TMail602::LogTrapResult(const TOutgoingMail& trap, int result) const {
  if (hooks_.OnTrapResult) hooks_.OnTrapResult(result);
  if (result == 0)
    Log("Mail", trap.Address + " > " + trap.Text);
  else
    Log("!Err", "Mail " + trap.Address + " > " + trap.Text + ": refused by the mail gateway (" +
                    std::to_string(result) + ")");
}

bool TMail602::SendStatusMessage(const TOutgoingMail& mail, std::function<void(int result)> done) {
  if (!ready_ || !initialised_ || stopped_ || !sender_) return false;
  // Run returns false when the queue is full. done then runs at once with kMailQueueFull, and true
  // is still returned because done was called.
  if (sender_->Run<int>([this, mail] { return CallSend(mail); }, done)) return true;
  // The sending thread is that far behind: the mail is not handed over.
  done(kMailQueueFull);
  return true;
}

int TMail602::CallSend(const TOutgoingMail& mail) const {
  // The Id call is preferred when present, so the mail carries mail.MessageId. The plain call
  // takes no Message-ID, so that field goes unused.
  if (k9_.PosliStavovouZpravuId)
    return k9_.PosliStavovouZpravuId(mail.Address.c_str(), mail.Type, mail.Subject.c_str(), mail.Text.c_str(),
                                     mail.Flag, mail.MessageId.c_str());
  return k9_.PosliStavovouZpravu(mail.Address.c_str(), mail.Type, mail.Subject.c_str(), mail.Text.c_str(),
                                 mail.Flag);
}

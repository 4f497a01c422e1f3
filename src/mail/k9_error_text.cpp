/*
 * Turns the mail-gateway library's error numbers into event-log text. K9ErrorMeaning maps each
 * documented number to a short phrase. K9InitErrorText builds the initialisation-refusal line on
 * top of it, adding the configuration path or the work directory when the number concerns one of
 * them.
 */
#include "mail/k9_error_text.h"

#include "vesta/agentk9.h"

std::string K9ErrorMeaning(int number) {
  switch (number) {
    case K9_ERR_NOT_READY: return "not initialised";
    case K9_ERR_STOPPED: return "stopped";
    case K9_ERR_ARGUMENT: return "invalid argument";
    case K9_ERR_ALREADY_READY: return "already initialised";
    // The library writes the line it refused to the mail log.
    case K9_ERR_CONFIG: return "configuration file missing, unreadable or invalid; the system log says why";
    case K9_ERR_WORK_DIRECTORY: return "work directory missing or not usable, or its files not ours";
    case K9_ERR_WORK_DIRECTORY_IN_USE: return "work directory in use by another agent";
    case K9_ERR_MAILDIR: return "a mailbox's Maildir cannot be read";
    case K9_ERR_TOO_LARGE: return "too many messages for one read";
    case K9_ERR_NOT_PENDING: return "no read waits for that confirmation";
    case K9_ERR_BAD_ADDRESS: return "address not allowed";
    case K9_ERR_HEADER_INJECTION: return "line break in the address or subject";
    case K9_ERR_NO_TRANSPORT: return "no transport for that address type";
    case K9_ERR_SENDMAIL_MISSING: return "sendmail missing or not executable";
    case K9_ERR_SENDMAIL_FAILED: return "sendmail failed";
    case K9_ERR_SENDMAIL_TIMEOUT: return "sendmail took too long and was stopped";
    case K9_ERR_SPOOL: return "spool file not written";
    case K9_ERR_SENDMAIL_UNREAD: return "sendmail did not read the whole mail";
    case K9_ERR_INTERNAL: return "internal fault";
    // An unknown number gives empty text, which K9InitErrorText takes as a sign to leave the bare
    // number with no meaning after it.
    default: return "";
  }
}

std::string K9InitErrorText(int number, const std::string& configPath, const std::string& workDirectory) {
  std::string text = "libagentk9 error " + std::to_string(number);
  if (number == K9_ERR_CONFIG) text += ", " + configPath;
  // Only the configuration and work-directory errors name a path. For example,
  // K9_ERR_WORK_DIRECTORY_IN_USE with workDirectory "w" gives "libagentk9 error <number>, w: work
  // directory in use by another agent".
  if (number == K9_ERR_WORK_DIRECTORY || number == K9_ERR_WORK_DIRECTORY_IN_USE) text += ", " + workDirectory;
  const std::string meaning = K9ErrorMeaning(number);
  // No colon is added when the meaning is empty, so an undocumented number ends right after the
  // number or the path.
  return meaning.empty() ? text : text + ": " + meaning;
}

/*
 * Manages the agent's systemd unit by running systemctl through a replaceable runner. Install
 * writes the unit file, reloads systemd and enables the unit when asked; Stop stops it and polls
 * its ActiveState; Remove disables it, deletes the file and reloads; Query parses "systemctl show"
 * output. Every command goes through Systemctl, which adds --no-ask-password and turns a failure
 * into a TSystemError, EACCES when the message reads as a refusal.
 */
#include "platform/systemd/systemctl_service_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <thread>

#include "platform/system/file_replace.h"
#include "platform/systemd/systemd_unit.h"

namespace {

// systemctl's own commands return at once; a stop waits for the unit,
// which systemd ends after its stop time-out.
constexpr int kCommandLimitMs = 150000;

std::map<std::string, std::string> ShowProperties(const std::string& text) {
  std::map<std::string, std::string> properties;
  size_t start = 0;
  while (start < text.size()) {
    // A final line without a newline still counts; a line without '=' is skipped, and a repeated
    // key keeps its last value.
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    size_t eq = line.find('=');
    if (eq != std::string::npos) properties[line.substr(0, eq)] = line.substr(eq + 1);
    start = end + 1;
  }
  return properties;
}

bool Stopped(const std::string& activeState) {
  return activeState == "inactive" || activeState == "failed";
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

}  // namespace

TServiceQuery ParseServiceQuery(const std::string& showOutput) {
  auto properties = ShowProperties(showOutput);
  TServiceQuery query;
  // A property missing from the output reads as empty, because operator[] adds it. An empty output
  // therefore means not installed, an other start type, and not running.
  const std::string& load = properties["LoadState"];
  query.Installed = !load.empty() && load != "not-found";
  const std::string& fileState = properties["UnitFileState"];
  query.StartType = fileState == "enabled" ? stAutomatic : fileState == "disabled" ? stOnDemand : stOtherStart;
  const std::string& active = properties["ActiveState"];
  // Every state other than inactive and failed counts as running, activating and deactivating
  // included.
  query.Running = !active.empty() && !Stopped(active);
  return query;
}

TSystemError SystemctlError(const std::string& message) {
  std::string text = Trimmed(message);
  // A matching phrase anywhere in the trimmed text makes the error EACCES; anything else is EIO.
  for (const char* refusal : {"Access denied", "Interactive authentication required",
                              "Permission denied", "Operation not permitted"})
    if (text.find(refusal) != std::string::npos) return {EACCES, text};
  return {EIO, text};
}

TSystemctlServiceManager::TSystemctlServiceManager() : TSystemctlServiceManager(Options{}) {}

TSystemctlServiceManager::TSystemctlServiceManager(Options options) : options_(std::move(options)) {
  if (!options_.Run)
    options_.Run = [](const std::vector<std::string>& argv) { return RunCommand(argv, kCommandLimitMs); };
  if (!options_.Sleep)
    options_.Sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

std::string TSystemctlServiceManager::UnitFileName() const {
  return options_.UnitFolder + "/" + kServiceUnit;
}

bool TSystemctlServiceManager::Present() {
  struct stat st {};
  // Uses lstat, so a symbolic link at that place does not count as present.
  return lstat(options_.RuntimeFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool TSystemctlServiceManager::Systemctl(const std::vector<std::string>& args, std::string& out,
                                         TSystemError& error) {
  std::vector<std::string> argv{"systemctl", "--no-ask-password"};
  argv.insert(argv.end(), args.begin(), args.end());
  TCommandResult result = options_.Run(argv);
  out = result.Out;
  if (result.StartError != 0) {
    error = {result.StartError, "systemctl: " + ErrnoText(result.StartError)};
    return false;
  }
  if (result.ExitCode == 0) return true;
  // With nothing on stderr, the message is built from the first argument and the exit code, e.g.
  // "systemctl stop failed (exit code 5)"; args must not be empty.
  error = SystemctlError(result.Err.empty() ? "systemctl " + args.front() + " failed (exit code " +
                                                  std::to_string(result.ExitCode) + ")"
                                            : result.Err);
  return false;
}

bool TSystemctlServiceManager::Query(TServiceQuery& result, TSystemError& error) {
  std::string out;
  if (!Systemctl({"show", "--property=LoadState,UnitFileState,ActiveState", kServiceUnit}, out, error))
    return false;
  result = ParseServiceQuery(out);
  return true;
}

bool TSystemctlServiceManager::ActiveState(std::string& state, TSystemError& error) {
  std::string out;
  if (!Systemctl({"show", "--property=ActiveState", kServiceUnit}, out, error)) return false;
  state = ShowProperties(out)["ActiveState"];
  return true;
}

bool TSystemctlServiceManager::Install(const std::string& executable, bool automatic,
                                       TSystemError& error) {
  std::string unit;
  if (!ServiceUnitText(executable, unit)) {
    error = {EINVAL, "A unit file cannot name the program at " + executable};
    return false;
  }
  if (!ReplaceFileContents(UnitFileName(), unit)) {
    error = LastSystemError();
    return false;
  }
  std::string out;
  if (!Systemctl({"daemon-reload"}, out, error)) {
    // Not known to systemd: the file goes again, nothing is left half made.
    unlink(UnitFileName().c_str());
    return false;
  }
  // Enabling happens only for automatic start; a failed enable leaves the unit installed and
  // returns false.
  return !automatic || Systemctl({"enable", kServiceUnit}, out, error);
}

bool TSystemctlServiceManager::Stop(bool& stopped, TSystemError& error) {
  std::string out;
  if (!Systemctl({"stop", kServiceUnit}, out, error)) return false;
  std::string state;
  TSystemError readError;
  // Once the stop itself has succeeded, a failure to read the state still counts as success, with
  // stopped left as the caller set it.
  if (!ActiveState(state, readError)) return true;
  // systemctl waits for the stop itself; a unit still deactivating is
  // waited for in steps, bounded: systemd kills it after its time-out.
  for (int waited = 0; state == "deactivating" && waited < options_.StopWaitMs;
       waited += options_.StopPollMs) {
    // With the default 100000 ms and 1000 ms steps, this sleeps and reads the state again at most
    // 100 times.
    options_.Sleep(options_.StopPollMs);
    if (!ActiveState(state, readError)) break;
  }
  // Only inactive or failed give true. A unit left deactivating, or one whose state could not be
  // read again mid-wait, gives false.
  stopped = Stopped(state);
  return true;
}

bool TSystemctlServiceManager::Remove(TSystemError& error) {
  std::string out;
  // A failed disable stops removal before the file is touched.
  if (!Systemctl({"disable", kServiceUnit}, out, error)) return false;
  // A unit that came with a package lives elsewhere and stays, disabled.
  if (unlink(UnitFileName().c_str()) != 0 && errno != ENOENT) {
    error = LastSystemError();
    return false;
  }
  return Systemctl({"daemon-reload"}, out, error);
}

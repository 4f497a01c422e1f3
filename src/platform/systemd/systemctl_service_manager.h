#pragma once
// The service manager through systemd's own command-line tool, systemctl,
// started without a shell. It never asks for a password: a refusal comes
// back as permission denied.
#include <functional>
#include <string>
#include <vector>

#include "platform/system/run_command.h"
#include "platform/system/service_manager.h"

class TSystemctlServiceManager final : public IServiceManager {
 public:
  struct Options {
    // Where systemd keeps its runtime state while it runs the machine.
    std::string RuntimeFolder = "/run/systemd/system";
    // Where the administrator's unit files go.
    std::string UnitFolder = "/etc/systemd/system";
    std::function<TCommandResult(const std::vector<std::string>& argv)> Run;
    std::function<void(int ms)> Sleep;
    // How long Stop waits for a unit that keeps deactivating: beyond
    // systemd's own default stop time-out of 90 s, after which it kills.
    int StopWaitMs = 100000;
    int StopPollMs = 1000;
  };
  TSystemctlServiceManager();
  explicit TSystemctlServiceManager(Options options);

  bool Present() override;
  bool Query(TServiceQuery& result, TSystemError& error) override;
  bool Install(const std::string& executable, bool automatic, TSystemError& error) override;
  bool Stop(bool& stopped, TSystemError& error) override;
  bool Remove(TSystemError& error) override;

  std::string UnitFileName() const;

 private:
  // Runs systemctl with these arguments; false with the error when it
  // could not run or reported a failure.
  bool Systemctl(const std::vector<std::string>& args, std::string& out, TSystemError& error);
  bool ActiveState(std::string& state, TSystemError& error);
  Options options_;
};

// Parses the KEY=value lines of "systemctl show".
TServiceQuery ParseServiceQuery(const std::string& showOutput);
// systemctl's complaint as an error: permission denied where it says so.
TSystemError SystemctlError(const std::string& message);

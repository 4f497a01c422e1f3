#pragma once
// The service manager of the tests: the unit's state in memory, each call
// recorded, and failures on demand.
#include <functional>
#include <string>
#include <vector>

#include "platform/system/service_manager.h"

class VirtualServiceManager final : public IServiceManager {
 public:
  bool SystemdPresent = true;
  TServiceQuery Unit;
  std::string InstalledExecutable;
  // A failure to answer with, per operation; a Code of 0 means none.
  TSystemError QueryFailure, InstallFailure, StopFailure, RemoveFailure;
  // The unit does not stop: Stop reports it still running.
  bool StopTimesOut = false;
  // "query", "install <executable> automatic|manual", "stop", "remove".
  std::vector<std::string> Calls;
  // Runs first in each call, on the caller's thread: a test may hold the
  // call there, as a slow systemctl would.
  std::function<void()> Delay;

  bool Present() override { return SystemdPresent; }
  bool Query(TServiceQuery& result, TSystemError& error) override;
  bool Install(const std::string& executable, bool automatic, TSystemError& error) override;
  bool Stop(bool& stopped, TSystemError& error) override;
  bool Remove(TSystemError& error) override;

 private:
  static bool Fails(const TSystemError& failure, TSystemError& error);
};

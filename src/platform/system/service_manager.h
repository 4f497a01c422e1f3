#pragma once
// The system's service manager, as the agent sees its own service: the
// systemd unit VestaAgent.service. The real one asks systemd; the tests
// use a double.
#include <string>

#include "platform/system/system_error.h"

inline constexpr const char* kServiceUnit = "VestaAgent.service";

// Start types by their place in the service dialog's choice.
enum TServiceStartType { stAutomatic = 0, stOnDemand = 1, stOtherStart = -1 };

struct TServiceQuery {
  bool Installed = false;
  // Enabled is automatic, disabled on demand, anything else (static,
  // masked...) other.
  int StartType = stOtherStart;
  // Any state but inactive or failed.
  bool Running = false;
};

class IServiceManager {
 public:
  virtual ~IServiceManager() = default;
  // Whether systemd runs this machine.
  virtual bool Present() = 0;
  // False, with the error, when the manager could not be asked.
  virtual bool Query(TServiceQuery& result, TSystemError& error) = 0;
  // Writes the unit that runs executable with "/service", makes it known
  // and, when automatic, enables it.
  virtual bool Install(const std::string& executable, bool automatic, TSystemError& error) = 0;
  // Stops the unit, then waits (bounded) while it is deactivating; stopped
  // tells whether the last state read was a stopped one. False, with the
  // error, when the stop was refused.
  virtual bool Stop(bool& stopped, TSystemError& error) = 0;
  // Disables the unit and deletes the unit file written by Install.
  virtual bool Remove(TSystemError& error) = 0;
};

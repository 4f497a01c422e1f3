/*
 * Each operation runs Delay first, then records its name in Calls, then returns its set failure if
 * that failure has a nonzero Code. Only a call that gets past the failure changes Unit or
 * InstalledExecutable.
 */
#include "platform/virtual/virtual_service_manager.h"

bool VirtualServiceManager::Fails(const TSystemError& failure, TSystemError& error) {
  if (failure.Code == 0) return false;
  error = failure;
  return true;
}

bool VirtualServiceManager::Query(TServiceQuery& result, TSystemError& error) {
  if (Delay) Delay();
  Calls.push_back("query");
  if (Fails(QueryFailure, error)) return false;
  result = Unit;
  return true;
}

bool VirtualServiceManager::Install(const std::string& executable, bool automatic,
                                    TSystemError& error) {
  if (Delay) Delay();
  Calls.push_back("install " + executable + (automatic ? " automatic" : " manual"));
  if (Fails(InstallFailure, error)) return false;
  Unit = {true, automatic ? stAutomatic : stOnDemand, false};
  InstalledExecutable = executable;
  return true;
}

bool VirtualServiceManager::Stop(bool& stopped, TSystemError& error) {
  if (Delay) Delay();
  Calls.push_back("stop");
  if (Fails(StopFailure, error)) return false;
  // Running stays true only for a running unit with StopTimesOut set. A running unit with
  // StopTimesOut false becomes stopped, and stopped is reported true.
  Unit.Running = StopTimesOut && Unit.Running;
  stopped = !Unit.Running;
  return true;
}

bool VirtualServiceManager::Remove(TSystemError& error) {
  if (Delay) Delay();
  Calls.push_back("remove");
  if (Fails(RemoveFailure, error)) return false;
  Unit = {};
  InstalledExecutable.clear();
  return true;
}

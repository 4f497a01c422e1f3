#include "service/services.h"

#include "platform/application.h"

TServices::TServices(IServiceManager& manager, TAutostartEntry autostart, std::string executable,
                     std::function<std::string(TextNumber)> text)
    : manager_(manager),
      autostart_(std::move(autostart)),
      executable_(std::move(executable)),
      text_(std::move(text)) {}

bool TServices::IsNTServiceRunning() {
  if (!IsNT()) return false;
  int startType = stOtherStart;
  bool running = false;
  QueryNTService(startType, running);
  return running;
}

bool TServices::QueryNTService(int& startTypeIndex, bool& running) {
  TServiceQuery query;
  TSystemError error;
  if (!manager_.Query(query, error)) {
    ShowLastSystemError(error);
    return false;
  }
  if (query.Installed) {
    startTypeIndex = query.StartType;
    running = query.Running;
  }
  return query.Installed;
}

void TServices::InstallNTService(bool manual) {
  TSystemError error;
  if (!manager_.Install(executable_, !manual, error)) ShowLastSystemError(error);
}

bool TServices::StopNTService(bool deleteService) {
  bool stopped = false;
  TSystemError error;
  // A refused stop is a refused service: nothing is removed either.
  if (!manager_.Stop(stopped, error)) {
    ShowLastSystemError(error);
    return false;
  }
  if (deleteService && !manager_.Remove(error)) ShowLastSystemError(error);
  return stopped;
}

bool TServices::IsWin95ServiceSet() { return autostart_.IsSet(); }

void TServices::SetWin95Service(bool on) {
  TSystemError error;
  if (!autostart_.Set(on, executable_, error)) ShowLastSystemError(error);
}

void TServices::ShowLastSystemError(const TSystemError& error) {
  std::string text = SystemErrorText(error);
  // Without a language file text 200 is empty: the system's words stay.
  if (IsPermissionDenied(error) && !text_(txAccessDenied).empty()) text = text_(txAccessDenied);
  Application->MessageBox(text, text_(txErrorCaption), mtInformation, mbOK);
}

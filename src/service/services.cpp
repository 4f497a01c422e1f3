/*
 * Service work is handed to one worker thread, made on first use, and each result comes back as an
 * Outcome. RunOnWorker shows any failure to the user before calling the caller's done function, so
 * done runs whether the operation succeeded or not. The autostart entry and IsNTServiceRunning
 * work on the calling thread instead. Error boxes use the translated access-denied text for
 * permission errors.
 */
#include "service/services.h"

#include "platform/core/application.h"

TServices::TServices(IServiceManager& manager, TAutostartEntry autostart, std::string executable,
                     std::function<std::string(TextNumber)> text)
    : manager_(manager),
      autostart_(std::move(autostart)),
      executable_(std::move(executable)),
      text_(std::move(text)) {}

TServices::~TServices() = default;

bool TServices::IsNTServiceRunning() {
  // Without systemd nothing is queried and the answer is false; a failed query shows its error and
  // also counts as not running.
  if (!IsNT()) return false;
  TServiceQuery query;
  TSystemError error;
  if (!manager_.Query(query, error)) {
    ShowLastSystemError(error);
    return false;
  }
  return query.Installed && query.Running;
}

void TServices::RunOnWorker(std::function<Outcome()> work, std::function<void(const Outcome&)> done) {
  // The worker is kept in worker_, so later calls reuse the same thread.
  if (!worker_) worker_ = std::make_unique<TWorkerThread>(Application->Backend());
  worker_->Run<Outcome>(std::move(work), [this, done = std::move(done)](Outcome outcome) {
    if (!outcome.Ok) ShowLastSystemError(outcome.Error);
    done(outcome);
  });
}

void TServices::QueryNTService(std::function<void(bool installed, const TServiceQuery& query)> done) {
  RunOnWorker(
      [this] {
        Outcome o;
        o.Ok = manager_.Query(o.Query, o.Error);
        return o;
      },
      [done](const Outcome& o) { done(o.Ok && o.Query.Installed, o.Query); });
}

void TServices::InstallNTService(bool manual, std::function<void()> done) {
  RunOnWorker(
      [this, manual] {
        Outcome o;
        o.Ok = manager_.Install(executable_, !manual, o.Error);
        return o;
      },
      [done](const Outcome&) { done(); });
}

void TServices::StopNTService(bool deleteService, std::function<void(bool stopped)> done) {
  RunOnWorker(
      [this, deleteService] {
        Outcome o;
        o.Ok = manager_.Stop(o.Stopped, o.Error);
        // Removed whether or not it stopped: the user asked for it gone.
        if (deleteService) {
          TSystemError removeError;
          o.Removed = manager_.Remove(removeError);
          // A remove failure becomes the outcome's error only when the stop succeeded; a failed
          // stop keeps its own error.
          if (!o.Removed && o.Ok) {
            o.Ok = false;
            o.Error = removeError;
          }
        }
        return o;
      },
      [this, done](const Outcome& o) {
        // The user is told when the unit was removed but did not stop.
        if (o.Removed && !o.Stopped)
          Application->MessageBox(text_(txServiceRemovedStillRunning), text_(txAgentCaption), mtInformation, mbOK);
        done(o.Stopped);
      });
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

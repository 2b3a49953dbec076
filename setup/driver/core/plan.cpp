#include "setup/driver/core/plan.h"

#include "setup/driver/core/payload.h"
#include "setup/driver/core/texts.h"

namespace velmora::setup {

Plan MakePlan(Action action, const SystemState& state, const Subject& subject) {
  Plan plan;
  auto refuse = [&](ExitCode code, std::wstring text) {
    plan.refusal = code;
    plan.refusalText = std::move(text);
    return plan;
  };
  if (state.wow64) return refuse(ExitCode::WrongArchitecture, WrongArchitectureText(state.korean));
  if (!state.elevated) return refuse(ExitCode::NotElevated, NotElevatedText(state.korean));
  if (state.otherInstance) return refuse(ExitCode::AlreadyRunning, AlreadyRunningText(state.korean));
  if (!state.missingFiles.empty()) {
    // Only the catalog missing is not a damaged copy: the media never had one.
    const bool onlyCatalog = state.missingFiles.size() == 1 && state.missingFiles[0] == state.catalogFile;
    return refuse(ExitCode::FilesMissing, onlyCatalog ? NoCatalogText(state.catalogFile, state.korean)
                                                      : FilesMissingText(state.missingFiles, state.korean));
  }

  auto add = [&](StepKind kind, std::wstring target = {}) { plan.steps.push_back({kind, std::move(target)}); };
  if (action == Action::Install) {
    plan.repair = !state.nodes.empty();
    if (state.nodes.empty()) add(StepKind::CreateNode, subject.hardwareId);
    // One device only: extra nodes (an earlier interrupted run, another
    // tool) go before the driver is brought up to date on the first.
    for (size_t i = 1; i < state.nodes.size(); ++i) add(StepKind::RemoveNode, state.nodes[i]);
    add(StepKind::InstallDriver, subject.hardwareId);
    add(StepKind::CloseRepeaters);
    for (const std::wstring& f : RepeaterFiles()) add(StepKind::CopyRepeater, f);
    add(StepKind::NotifyWizard);
    return plan;
  }

  // Uninstall: devices first (the driver package cannot go while a device
  // uses it), then the package, the service and the files it left.
  for (const std::wstring& node : state.nodes) add(StepKind::RemoveNode, node);
  for (const std::wstring& inf : state.installedInfs) add(StepKind::UninstallInf, inf);
  if (state.serviceExists) add(StepKind::DeleteService, subject.serviceName);
  for (const std::wstring& f : subject.driverFiles) {
    for (const std::wstring& present : state.driverFilesPresent)
      if (present == f) add(StepKind::DeleteDriverFile, f);
  }
  if (!state.repeatersPresent.empty()) add(StepKind::CloseRepeaters);
  for (const std::wstring& f : state.repeatersPresent) add(StepKind::DeleteRepeater, f);
  if (state.repeaterFolderExists) add(StepKind::RemoveRepeaterFolder);
  // The repeaters' choices mean nothing without them.
  for (const std::wstring& v : state.repeaterValuesPresent) add(StepKind::DeleteRepeaterValue, v);
  return plan;
}

ExitCode FailureCode(Action action, StepKind kind) {
  if (action == Action::Uninstall) return ExitCode::UninstallIncomplete;
  switch (kind) {
    case StepKind::CloseRepeaters:
    case StepKind::CopyRepeater: return ExitCode::CopyFailed;
    default: return ExitCode::DriverRefused;
  }
}

bool StopsOnFailure(Action action, StepKind kind) {
  if (action == Action::Uninstall) return false;
  return kind == StepKind::CreateNode || kind == StepKind::InstallDriver || kind == StepKind::CopyRepeater;
}

}  // namespace velmora::setup

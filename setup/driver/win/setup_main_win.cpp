// The driver installer: setup.exe (32-bit Windows) and setup64.exe (64-bit).
// Finds out what is on the system, lets the core plan the run, carries the
// plan out and says how it went (a message box, or only the exit code with /S).
#include <windows.h>

#include "setup/driver/core/command_line.h"
#include "setup/driver/core/inf_reader.h"
#include "setup/driver/core/payload.h"
#include "setup/driver/core/plan.h"
#include "setup/driver/core/texts.h"
#include "contracts/names.h"
#include "contracts/win/dll_search_win.h"
#include "setup/driver/win/devices_win.h"
#include "setup/driver/win/repeaters_win.h"
#include "setup/driver/win/system_win.h"

#include <string>
#include <vector>

using namespace velmora::setup;

namespace {

#ifdef _WIN64
constexpr Arch kArch = Arch::X64;
#else
constexpr Arch kArch = Arch::X86;
#endif

// One installer at a time on the machine (the wizard lets the user start it twice).
constexpr wchar_t kRunningMutex[] = L"Global\\VelmoraVirtualAudioDriverSetup";

struct Run {
  Options options;
  std::wstring folder;   // the installer's own, with a trailing backslash
  std::wstring infPath;  // the .inf beside it
  InfFacts facts;
  bool rebootRequired = false;
  std::wstring createdNode;  // made by this run: removed again if its driver fails
};

void Say(const Options& options, const std::wstring& text, UINT icon) {
  if (options.silent) return;
  MessageBoxW(nullptr, text.c_str(), kCaption, MB_OK | icon | MB_SETFOREGROUND | MB_TOPMOST);
}

SystemState Survey(Run& run, bool& infUnusable, std::wstring& infError, DWORD& listError) {
  SystemState state;
  state.wow64 = IsWow64();
  state.elevated = IsElevated();
  state.korean = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_KOREAN;
  if (state.wow64 || !state.elevated) return state;

  std::string bytes;
  const InfFacts* facts = nullptr;
  if (ReadWholeFile(run.infPath, bytes)) {
    InfResult inf = ReadInfFacts(bytes, kArch);
    if (inf.facts) {
      run.facts = *inf.facts;
      facts = &run.facts;
    } else {
      infUnusable = true;
      infError = inf.error;
    }
  }
  std::vector<std::wstring> required =
      run.options.action == Action::Install ? RequiredFiles(kArch, facts) : std::vector<std::wstring>{InfPath(kArch)};
  for (const std::wstring& f : required)
    if (!FileExists(run.folder + f)) state.missingFiles.push_back(f);
  if (facts && !facts->catalogFile.empty()) state.catalogFile = DriverFolder(kArch) + L"\\" + facts->catalogFile;
  if (!facts) return state;

  // Without the list of devices a second device could be made: that stops the run.
  listError = FindRootNodes(run.facts.hardwareId, state.nodes);
  state.installedInfs = FindInstalledInfs(run.facts.hardwareId, state.nodes, kInfName);
  state.serviceExists = ServiceExists(run.facts.serviceName);
  for (const std::wstring& f : run.facts.sourceFiles)
    if (FileExists(DriversFolder() + f)) state.driverFilesPresent.push_back(f);
  for (const std::wstring& f : RepeaterFiles())
    if (FileExists(std::wstring(velmora::contracts::kRepeaterDir) + f)) state.repeatersPresent.push_back(f);
  state.repeaterFolderExists = FolderExists(velmora::contracts::kRepeaterDir);
  state.repeaterValuesPresent = RepeaterValuesPresent();
  return state;
}

DWORD Perform(Run& run, const Step& step) {
  switch (step.kind) {
    case StepKind::CloseRepeaters: return CloseRepeaters();
    case StepKind::CreateNode: return CreateRootNode(run.infPath, step.target, run.createdNode);
    case StepKind::RemoveNode: return RemoveNode(step.target, run.rebootRequired);
    case StepKind::InstallDriver: return InstallDriver(run.infPath, step.target, run.rebootRequired);
    case StepKind::CopyRepeater: return CopyRepeater(run.folder, step.target);
    case StepKind::NotifyWizard: NotifyWizard(); return ERROR_SUCCESS;
    case StepKind::UninstallInf: return UninstallInf(step.target, run.facts.catalogFile, run.rebootRequired);
    case StepKind::DeleteService: return DeleteServiceNamed(step.target);
    case StepKind::DeleteDriverFile: return DeleteFileNow(DriversFolder() + step.target, run.rebootRequired);
    case StepKind::DeleteRepeater: return DeleteRepeater(step.target, run.rebootRequired);
    case StepKind::RemoveRepeaterFolder: return RemoveRepeaterFolder();
    case StepKind::DeleteRepeaterValue: return DeleteRepeaterValue(step.target);
  }
  return ERROR_INVALID_FUNCTION;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  velmora::contracts::RestrictDllSearch();
  LoadDeviceLibraries();
  ParseResult parsed = ParseArguments(ArgumentsOf(GetCommandLineW()));
  if (!parsed.options) {
    if (!parsed.silent) MessageBoxW(nullptr, parsed.error.c_str(), kCaption, MB_OK | MB_ICONERROR);
    return static_cast<int>(ExitCode::BadCommandLine);
  }
  Run run;
  run.options = *parsed.options;
  run.folder = ModuleFolder();
  run.infPath = run.folder + InfPath(kArch);

  HANDLE mutex = CreateMutexW(nullptr, FALSE, kRunningMutex);
  bool otherInstance = mutex && GetLastError() == ERROR_ALREADY_EXISTS;

  bool infUnusable = false;
  std::wstring infError;
  DWORD listError = ERROR_SUCCESS;
  SystemState state = Survey(run, infUnusable, infError, listError);
  state.otherInstance = otherInstance;
  Plan plan = MakePlan(run.options.action, state, {run.facts.hardwareId, run.facts.serviceName, run.facts.sourceFiles});
  if (plan.refusal == ExitCode::Ok && infUnusable) {
    plan.refusal = ExitCode::FilesMissing;  // a damaged installation folder
    plan.refusalText = BadInfText(infError, state.korean);
  }
  if (plan.refusal == ExitCode::Ok && listError != ERROR_SUCCESS) {
    plan.refusal = ExitCode::DriverRefused;
    plan.refusalText = WithSystemError(DeviceListFailureText(state.korean), listError,
                                       SystemErrorText(listError));
  }
  if (plan.refusal != ExitCode::Ok) {
    Say(run.options, plan.refusalText, plan.refusal == ExitCode::WrongArchitecture ? MB_ICONWARNING : MB_ICONERROR);
    if (mutex) CloseHandle(mutex);
    return static_cast<int>(plan.refusal);
  }

  ExitCode result = ExitCode::Ok;
  std::wstring failures;
  for (const Step& step : plan.steps) {
    DWORD error = Perform(run, step);
    if (error == ERROR_SUCCESS) continue;
    if (result == ExitCode::Ok) result = FailureCode(run.options.action, step.kind);
    if (!failures.empty()) failures += L"\n\n";
    failures += WithSystemError(StepFailureText(step.kind, step.target, state.korean), error, SystemErrorText(error));
    if (StopsOnFailure(run.options.action, step.kind)) {
      if (step.kind == StepKind::InstallDriver && !run.createdNode.empty()) {
        bool ignored = false;
        RemoveNode(run.createdNode, ignored);  // no device without its driver
      }
      break;
    }
  }
  if (result != ExitCode::Ok) {
    Say(run.options, failures, MB_ICONERROR);
  } else {
    if (run.rebootRequired) result = ExitCode::RebootRequired;
    Say(run.options, DoneText(run.options.action, plan.repair, run.rebootRequired, plan.steps.empty(), state.korean),
        MB_ICONINFORMATION);
  }
  if (mutex) CloseHandle(mutex);
  return static_cast<int>(result);
}

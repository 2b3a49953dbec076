// plan.h: what the driver installer does, given what it found.
//
// Install: a new device node under the root enumerator when none carries
// the hardware id (a second run reuses the one there is and removes any
// extra ones), the driver installed for it, the repeaters copied, the
// wizard told. Uninstall: every node with the hardware id, every installed
// copy of our .inf, the service, the driver file and the repeaters removed.
// Refusals come before anything is changed, in this order: a 32-bit
// installer on 64-bit Windows, no administrator rights, another installer
// running, files missing beside the installer.
#pragma once

#include "contracts/names.h"
#include "setup/driver/core/command_line.h"

#include <string>
#include <vector>

namespace velmora::setup {

enum class ExitCode : int {
  Ok = 0,
  BadCommandLine = 1,
  WrongArchitecture = static_cast<int>(contracts::kDriverSetupExitWrongArchitecture),
  NotElevated = 3,
  FilesMissing = 4,
  DriverRefused = 5,       // the system did not create the device or install the driver
  CopyFailed = 6,          // a repeater could not be copied
  UninstallIncomplete = 7, // something could not be removed (the rest was)
  AlreadyRunning = 8,
  RebootRequired = 3010,   // done; Windows must restart to finish
};

struct SystemState {
  bool wow64 = false;        // a 32-bit installer running on 64-bit Windows
  bool elevated = false;
  bool otherInstance = false;
  std::vector<std::wstring> missingFiles;        // relative to the installer's folder
  std::wstring catalogFile;  // the signed catalog the .inf names, relative to the folder; empty: none named
  bool korean = false;       // the user reads Korean: the refusal in Korean
  std::vector<std::wstring> nodes;               // device instance ids with the hardware id
  std::vector<std::wstring> installedInfs;       // the system's copies of our .inf (oemN.inf)
  bool serviceExists = false;
  std::vector<std::wstring> driverFilesPresent;  // in the system's driver folder
  std::vector<std::wstring> repeatersPresent;    // in the repeaters' folder
  bool repeaterFolderExists = false;
  std::vector<std::wstring> repeaterValuesPresent;  // the repeaters' values in the user's hive
};

enum class StepKind {
  CloseRepeaters,   // ask running repeaters to close, so their files can be replaced
  CreateNode,       // target: the hardware id
  RemoveNode,       // target: a device instance id
  InstallDriver,    // target: the hardware id (the .inf beside the installer)
  CopyRepeater,     // target: file name
  NotifyWizard,
  UninstallInf,     // target: oemN.inf
  DeleteService,    // target: service name
  DeleteDriverFile, // target: file name in the system's driver folder
  DeleteRepeater,   // target: file name
  RemoveRepeaterFolder,
  DeleteRepeaterValue,  // target: a value of the repeaters' key (their output device, KS result)
};

struct Step {
  StepKind kind;
  std::wstring target;
  bool operator==(const Step& o) const { return kind == o.kind && target == o.target; }
};

struct Plan {
  ExitCode refusal = ExitCode::Ok;  // not Ok: nothing is done
  std::wstring refusalText;
  bool repair = false;              // install over an existing device
  std::vector<Step> steps;
};

struct Subject {
  std::wstring hardwareId;
  std::wstring serviceName;
  std::vector<std::wstring> driverFiles;  // what the .inf copies to the driver folder
};

Plan MakePlan(Action action, const SystemState& state, const Subject& subject);

// How a failed step ends the run. An install stops at a device, driver or
// copy that fails (after removing a device it created itself); removing an
// extra device or closing the repeaters may fail without stopping it.
// Uninstall steps never stop the run: everything that can go goes, and the
// run ends UninstallIncomplete.
ExitCode FailureCode(Action action, StepKind kind);
bool StopsOnFailure(Action action, StepKind kind);

}  // namespace velmora::setup

// devices_win.h: device nodes and driver packages through SetupAPI and newdev.
// Every function answers ERROR_SUCCESS or the system's error code.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace velmora::setup {

// Instance ids of the root-enumerated devices (present or not) whose
// hardware ids include hardwareId.
DWORD FindRootNodes(const std::wstring& hardwareId, std::vector<std::wstring>& ids);

// A new device node under the root enumerator, of the .inf's class, with
// hardwareId as its hardware id, registered with the system.
DWORD CreateRootNode(const std::wstring& infPath, const std::wstring& hardwareId, std::wstring& instanceId);

// Removes a device node (DIF_REMOVE).
DWORD RemoveNode(const std::wstring& instanceId, bool& rebootRequired);

// Installs the .inf's driver on every device with the hardware id, also when
// it already has this driver (a repair).
DWORD InstallDriver(const std::wstring& infPath, const std::wstring& hardwareId, bool& rebootRequired);

// The system's copies of .inf files (oemN.inf in the inf folder) that
// declare the hardware id.
std::vector<std::wstring> FindInstalledInfs(const std::wstring& hardwareId);

// Removes one such copy from the system: DiUninstallDriver where the system
// has it, else SetupUninstallOEMInf.
DWORD UninstallInf(const std::wstring& oemInfName, bool& rebootRequired);

}  // namespace velmora::setup

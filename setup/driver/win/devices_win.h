// devices_win.h: device nodes and driver packages through SetupAPI and newdev.
// Every function answers ERROR_SUCCESS or the system's error code.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace velmora::setup {

// newdev.dll and wintrust.dll, which are not among the system's known DLLs,
// from System32 for the whole run: loaded at start, every later load by
// name (ours, and SetupAPI's own of wintrust) takes these, even on systems
// whose DLL search cannot be restricted to System32.
void LoadDeviceLibraries();

// Instance ids of the root-enumerated devices (present or not) whose
// hardware ids include hardwareId.
DWORD FindRootNodes(const std::wstring& hardwareId, std::vector<std::wstring>& ids);

// A new device node under the root enumerator, of the .inf's class, with
// hardwareId as its hardware id, registered with the system.
DWORD CreateRootNode(const std::wstring& infPath, const std::wstring& hardwareId, std::wstring& instanceId);

// Removes a device node (DIF_REMOVE) and its driver's key.
DWORD RemoveNode(const std::wstring& instanceId, bool& rebootRequired);

// Installs the .inf's driver on every device with the hardware id, also when
// it already has this driver (a repair).
DWORD InstallDriver(const std::wstring& infPath, const std::wstring& hardwareId, bool& rebootRequired);

// The system's copies of .inf files that declare the hardware id: the
// oemN.inf files of the inf folder, the .inf the devices' drivers were
// installed from, and a copy kept under the original name (as Wine does).
std::vector<std::wstring> FindInstalledInfs(const std::wstring& hardwareId, const std::vector<std::wstring>& nodes,
                                            const std::wstring& originalName);

// Removes one such copy from the system: DiUninstallDriver where the system
// has it, else SetupUninstallOEMInf; then what the package may have left
// beside it: its precompiled .pnf and its catalog (catalogName, as the .inf
// names it) among the system's driver catalogs.
DWORD UninstallInf(const std::wstring& oemInfName, const std::wstring& catalogName, bool& rebootRequired);

}  // namespace velmora::setup

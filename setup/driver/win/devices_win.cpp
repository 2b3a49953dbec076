#include "setup/driver/win/devices_win.h"

#include "contracts/win/dll_search_win.h"
#include "setup/driver/core/inf_reader.h"
#include "setup/driver/win/system_win.h"

#include <cfgmgr32.h>
#include <wincrypt.h>
#include <mscat.h>
#include <newdev.h>
#include <setupapi.h>
#include <softpub.h>

namespace velmora::setup {
namespace {

// newdev's DiUninstallDriverW (Windows 10 and later; not in the mingw
// headers): BOOL (HWND parent, PCWSTR infPath, DWORD flags, PBOOL reboot).
using DiUninstallDriverFn = BOOL(WINAPI*)(HWND, PCWSTR, DWORD, PBOOL);
using UpdateDriverFn = BOOL(WINAPI*)(HWND, LPCWSTR, LPCWSTR, DWORD, PBOOL);
using CatAdminAcquireFn = BOOL(WINAPI*)(HCATADMIN*, const GUID*, DWORD);
using CatAdminRemoveFn = BOOL(WINAPI*)(HCATADMIN, LPCWSTR, DWORD);
using CatAdminReleaseFn = BOOL(WINAPI*)(HCATADMIN, DWORD);

// newdev.dll and wintrust.dll are not among the system's known DLLs: this
// installer runs elevated from the media's folder, so they are never
// imported by name (the loader would look beside the installer first) but
// loaded from System32 when first needed and kept for the run.
template <typename Fn>
Fn SystemFunction(const wchar_t* library, const char* name) {
  HMODULE module = GetModuleHandleW(library);
  if (module == nullptr) module = velmora::contracts::LoadSystemLibrary(library);
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

class DeviceSet {
 public:
  explicit DeviceSet(HDEVINFO h) : h_(h) {}
  ~DeviceSet() {
    if (ok()) SetupDiDestroyDeviceInfoList(h_);
  }
  DeviceSet(const DeviceSet&) = delete;
  DeviceSet& operator=(const DeviceSet&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  HDEVINFO get() const { return h_; }

 private:
  HDEVINFO h_;
};

std::vector<std::wstring> MultiString(const std::vector<BYTE>& bytes) {
  std::vector<std::wstring> out;
  const auto* p = reinterpret_cast<const wchar_t*>(bytes.data());
  size_t n = bytes.size() / sizeof(wchar_t);
  size_t i = 0;
  while (i < n && p[i]) {
    size_t start = i;
    while (i < n && p[i]) ++i;
    out.emplace_back(p + start, i - start);
    ++i;
  }
  return out;
}

std::vector<std::wstring> HardwareIds(HDEVINFO set, SP_DEVINFO_DATA* device) {
  DWORD type = 0, size = 0;
  SetupDiGetDeviceRegistryPropertyW(set, device, SPDRP_HARDWAREID, &type, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<BYTE> bytes(size + 2 * sizeof(wchar_t), 0);
  if (!SetupDiGetDeviceRegistryPropertyW(set, device, SPDRP_HARDWAREID, &type, bytes.data(), size, &size))
    return {};
  return MultiString(bytes);
}

std::wstring InstanceId(HDEVINFO set, SP_DEVINFO_DATA* device) {
  wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
  if (!SetupDiGetDeviceInstanceIdW(set, device, id, MAX_DEVICE_ID_LEN + 1, nullptr)) return {};
  return id;
}

bool NeedsReboot(HDEVINFO set, SP_DEVINFO_DATA* device) {
  SP_DEVINSTALL_PARAMS_W params = {};
  params.cbSize = sizeof params;
  if (!SetupDiGetDeviceInstallParamsW(set, device, &params)) return false;
  return (params.Flags & (DI_NEEDREBOOT | DI_NEEDRESTART)) != 0;
}

DWORD LastError() {
  DWORD e = GetLastError();
  return e ? e : ERROR_GEN_FAILURE;
}

}  // namespace

DWORD FindRootNodes(const std::wstring& hardwareId, std::vector<std::wstring>& ids) {
  ids.clear();
  DeviceSet set(SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES));
  if (!set.ok()) return LastError();
  SP_DEVINFO_DATA device = {};
  device.cbSize = sizeof device;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set.get(), i, &device); ++i) {
    std::wstring id = InstanceId(set.get(), &device);
    if (_wcsnicmp(id.c_str(), L"ROOT\\", 5) != 0) continue;
    for (const std::wstring& hw : HardwareIds(set.get(), &device)) {
      if (_wcsicmp(hw.c_str(), hardwareId.c_str()) == 0) {
        ids.push_back(id);
        break;
      }
    }
  }
  return ERROR_SUCCESS;
}

DWORD CreateRootNode(const std::wstring& infPath, const std::wstring& hardwareId, std::wstring& instanceId) {
  GUID classGuid = {};
  wchar_t className[MAX_CLASS_NAME_LEN] = {};
  if (!SetupDiGetINFClassW(infPath.c_str(), &classGuid, className, MAX_CLASS_NAME_LEN, nullptr))
    return LastError();
  DeviceSet set(SetupDiCreateDeviceInfoList(&classGuid, nullptr));
  if (!set.ok()) return LastError();
  SP_DEVINFO_DATA device = {};
  device.cbSize = sizeof device;
  // DICD_GENERATE_ID: the system names it ROOT\<class>\<next free number>.
  if (!SetupDiCreateDeviceInfoW(set.get(), className, &classGuid, nullptr, nullptr, DICD_GENERATE_ID, &device))
    return LastError();
  std::wstring ids = hardwareId;
  ids.push_back(L'\0');
  ids.push_back(L'\0');
  if (!SetupDiSetDeviceRegistryPropertyW(set.get(), &device, SPDRP_HARDWAREID,
                                         reinterpret_cast<const BYTE*>(ids.c_str()),
                                         static_cast<DWORD>(ids.size() * sizeof(wchar_t))))
    return LastError();
  if (!SetupDiCallClassInstaller(DIF_REGISTERDEVICE, set.get(), &device)) return LastError();
  instanceId = InstanceId(set.get(), &device);
  return ERROR_SUCCESS;
}

DWORD RemoveNode(const std::wstring& instanceId, bool& rebootRequired) {
  DeviceSet set(SetupDiCreateDeviceInfoList(nullptr, nullptr));
  if (!set.ok()) return LastError();
  SP_DEVINFO_DATA device = {};
  device.cbSize = sizeof device;
  if (!SetupDiOpenDeviceInfoW(set.get(), instanceId.c_str(), nullptr, 0, &device)) return LastError();
  // The driver's key ("{class}\nnnn" under the class keys): not every
  // system's DIF_REMOVE deletes it, so what is left of it goes afterwards.
  wchar_t driverKey[MAX_PATH] = {};
  DWORD type = 0;
  if (!SetupDiGetDeviceRegistryPropertyW(set.get(), &device, SPDRP_DRIVER, &type, reinterpret_cast<BYTE*>(driverKey),
                                         sizeof driverKey - sizeof(wchar_t), nullptr))
    driverKey[0] = L'\0';
  if (!SetupDiCallClassInstaller(DIF_REMOVE, set.get(), &device)) return LastError();
  if (driverKey[0] && wcschr(driverKey, L'\\')) {
    std::wstring path = std::wstring(L"SYSTEM\\CurrentControlSet\\Control\\Class\\") + driverKey;
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
  }
  if (NeedsReboot(set.get(), &device)) rebootRequired = true;
  return ERROR_SUCCESS;
}

void LoadDeviceLibraries() {
  for (const wchar_t* name : {L"newdev.dll", L"wintrust.dll"})
    if (GetModuleHandleW(name) == nullptr) velmora::contracts::LoadSystemLibrary(name);
}

DWORD InstallDriver(const std::wstring& infPath, const std::wstring& hardwareId, bool& rebootRequired) {
  auto update = SystemFunction<UpdateDriverFn>(L"newdev.dll", "UpdateDriverForPlugAndPlayDevicesW");
  if (update == nullptr) return GetLastError() ? GetLastError() : ERROR_PROC_NOT_FOUND;
  BOOL reboot = FALSE;
  if (!update(nullptr, hardwareId.c_str(), infPath.c_str(), INSTALLFLAG_FORCE, &reboot))
    return LastError();
  if (reboot) rebootRequired = true;
  return ERROR_SUCCESS;
}

namespace {

// The "InfPath" of a device's driver key: the file name of the installed
// .inf in the inf folder (empty when there is none).
std::wstring DriverInfOf(const std::wstring& instanceId) {
  DeviceSet set(SetupDiCreateDeviceInfoList(nullptr, nullptr));
  if (!set.ok()) return {};
  SP_DEVINFO_DATA device = {};
  device.cbSize = sizeof device;
  if (!SetupDiOpenDeviceInfoW(set.get(), instanceId.c_str(), nullptr, 0, &device)) return {};
  HKEY key = SetupDiOpenDevRegKey(set.get(), &device, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return {};
  wchar_t value[MAX_PATH + 1] = {};
  DWORD type = 0, size = sizeof value - sizeof(wchar_t);
  LONG rc = RegQueryValueExW(key, L"InfPath", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return {};
  std::wstring name = value;
  // Only a plain file name counts; anything else is not a copy of the inf folder.
  if (name.empty() || name.find_first_of(L"\\/:") != std::wstring::npos) return {};
  return name;
}

}  // namespace

std::vector<std::wstring> FindInstalledInfs(const std::wstring& hardwareId, const std::vector<std::wstring>& nodes,
                                            const std::wstring& originalName) {
  std::wstring folder = WindowsFolder() + L"inf\\";
  std::vector<std::wstring> candidates;
  WIN32_FIND_DATAW found = {};
  HANDLE h = FindFirstFileW((folder + L"oem*.inf").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) candidates.push_back(found.cFileName);
    } while (FindNextFileW(h, &found));
    FindClose(h);
  }
  for (const std::wstring& node : nodes) candidates.push_back(DriverInfOf(node));
  candidates.push_back(originalName);

  std::vector<std::wstring> names;
  for (const std::wstring& name : candidates) {
    if (name.empty()) continue;
    bool seen = false;
    for (const std::wstring& n : names) seen = seen || _wcsicmp(n.c_str(), name.c_str()) == 0;
    std::string bytes;
    if (!seen && ReadWholeFile(folder + name, bytes) && InfDeclaresHardwareId(bytes, hardwareId))
      names.push_back(name);
  }
  return names;
}

DWORD UninstallInf(const std::wstring& oemInfName, const std::wstring& catalogName, bool& rebootRequired) {
  auto diUninstall = SystemFunction<DiUninstallDriverFn>(L"newdev.dll", "DiUninstallDriverW");
  std::wstring folder = WindowsFolder() + L"inf\\";
  if (diUninstall) {
    BOOL reboot = FALSE;
    std::wstring path = folder + oemInfName;
    if (!diUninstall(nullptr, path.c_str(), 0, &reboot)) return LastError();
    if (reboot) rebootRequired = true;
  } else if (!SetupUninstallOEMInfW(oemInfName.c_str(), SUOI_FORCEDELETE, nullptr)) {
    return LastError();
  }
  size_t dot = oemInfName.find_last_of(L'.');
  std::wstring pnf = folder + oemInfName.substr(0, dot) + L".pnf";
  if (FileExists(pnf)) DeleteFileW(pnf.c_str());
  if (!catalogName.empty()) {
    GUID subsystem = DRIVER_ACTION_VERIFY;
    HCATADMIN admin = nullptr;
    auto acquire = SystemFunction<CatAdminAcquireFn>(L"wintrust.dll", "CryptCATAdminAcquireContext");
    auto remove = SystemFunction<CatAdminRemoveFn>(L"wintrust.dll", "CryptCATAdminRemoveCatalog");
    auto release = SystemFunction<CatAdminReleaseFn>(L"wintrust.dll", "CryptCATAdminReleaseContext");
    if (acquire && remove && release && acquire(&admin, &subsystem, 0)) {
      remove(admin, catalogName.c_str(), 0);  // absent: nothing to do
      release(admin, 0);
    }
  }
  return ERROR_SUCCESS;
}

}  // namespace velmora::setup

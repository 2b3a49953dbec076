#include "installer/win/system_win.h"

#include <setupapi.h>
#include <shellapi.h>

#include <vector>

#include "contracts/names.h"
#include "installer/core/control_request.h"
#include "installer/core/driver_offer.h"
#include "installer/core/media_path.h"

namespace velmora::installer::win {
namespace {
constexpr REGSAM kRepeaterAccess = 0x2001F;
}

bool WriteRepeaterValue(const wchar_t* name, uint32_t value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, contracts::kRepeaterKey, 0, nullptr, REG_OPTION_NON_VOLATILE, kRepeaterAccess,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const DWORD v = value;
  const bool ok = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

uint32_t ReadSetupUiInstalled() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, contracts::kRepeaterKey, 0, kRepeaterAccess, &key) != ERROR_SUCCESS) return 0;
  DWORD type = 0, value = 0, size = sizeof value;
  const LONG rc =
      RegQueryValueExW(key, contracts::kValueSetupUiInstalled, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // A value of another type (a text, a longer binary) counts as missing.
  if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return 0;
  return value;
}

void Launch(HWND owner, const wchar_t* file, const wchar_t* parameters, int show) {
  ShellExecuteW(owner, L"open", file, parameters, nullptr, show);
}

const std::wstring& ProgramFolder() {
  static const std::wstring folder = [] {
    // The module path may be longer than MAX_PATH ("\\?\" paths).
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (n == 0) return std::wstring();
      if (n < path.size()) {
        path.resize(n);
        return FolderOf(path);
      }
      if (path.size() >= 32768) return std::wstring();
      path.resize(path.size() * 2);
    }
  }();
  return folder;
}

std::wstring MediaFile(const wchar_t* relative) { return InFolder(ProgramFolder(), relative); }

void LaunchMedia(HWND owner, const wchar_t* relative, int show) {
  const std::wstring file = MediaFile(relative);
  const std::wstring& folder = ProgramFolder();
  ShellExecuteW(owner, L"open", file.c_str(), nullptr, folder.empty() ? nullptr : folder.c_str(), show);
}

bool LaunchMediaProcess(HWND owner, const wchar_t* relative, int show, HANDLE& process, DWORD& error) {
  const std::wstring file = MediaFile(relative);
  const std::wstring& folder = ProgramFolder();
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.hwnd = owner;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
  info.nShow = show;
  process = nullptr;
  if (!ShellExecuteExW(&info)) {
    error = GetLastError();
    return false;
  }
  process = info.hProcess;
  return true;
}

void CloseRepeaters(DWORD waitMs) {
  for (const wchar_t* title : {contracts::kKsRepeaterTitle, contracts::kMmeRepeaterTitle}) {
    if (HWND w = FindWindowW(nullptr, title)) {
      SendMessageW(w, WM_CLOSE, 0, 0);
      if (waitMs) Sleep(waitMs);
    }
  }
}

bool UserReadsKorean() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_KOREAN; }

bool IsWindows64() {
#ifdef _WIN64
  return true;
#else
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}

bool MediaDriverCanServe() {
  const auto present = [](const wchar_t* relative) {
    const DWORD attributes = GetFileAttributesW(MediaFile(relative).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  };
  return DriverCanServe(IsWindows64(), present(contracts::kMediaDriverCatalog32),
                        present(contracts::kMediaDriverCatalog64));
}

bool IsVistaOrLater() {
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(&info)) return true;
#pragma GCC diagnostic pop
  return info.dwMajorVersion > 5;
}

void SendDriverControlRequest() {
  const auto& c = contracts::kControlInterfaceClass;
  GUID guid = {c.data1, c.data2, c.data3, {}};
  for (int i = 0; i < 8; ++i) guid.Data4[i] = c.data4[i];
  HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_PROFILE | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return;
  std::wstring path;
  SP_DEVICE_INTERFACE_DATA data = {};
  data.cbSize = sizeof data;
  for (DWORD i = 0; path.empty() && SetupDiEnumDeviceInterfaces(set, nullptr, &guid, i, &data); ++i) {
    if (!IsUsableControlInterface(data.Flags)) continue;
    DWORD needed = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &needed, nullptr);
    if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
    std::vector<BYTE> bytes(needed);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(bytes.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr)) path = detail->DevicePath;
  }
  SetupDiDestroyDeviceInfoList(set);
  if (path.empty()) return;
  HANDLE device = CreateFileW(ControlFileName(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  if (device == INVALID_HANDLE_VALUE) return;
  auto request = VolumeControlRequest(0, true);
  DWORD returned = 0;
  DeviceIoControl(device, contracts::kIoctlSetVolumeControl, request.data(), static_cast<DWORD>(request.size()),
                  nullptr, 0, &returned, nullptr);
  CloseHandle(device);
}

}  // namespace velmora::installer::win

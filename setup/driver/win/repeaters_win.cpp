#include "setup/driver/win/repeaters_win.h"

#include "contracts/messages.h"
#include "contracts/names.h"
#include "setup/driver/core/payload.h"
#include "setup/driver/win/system_win.h"

namespace velmora::setup {

DWORD CloseRepeaters() {
  for (const wchar_t* title : {contracts::kKsRepeaterTitle, contracts::kMmeRepeaterTitle}) {
    // Each instance in turn (a second click may have started two).
    for (int instance = 0; instance < 8; ++instance) {
      HWND window = FindWindowW(nullptr, title);
      if (!window) break;
      DWORD pid = 0;
      GetWindowThreadProcessId(window, &pid);
      HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
      PostMessageW(window, contracts::kWmClose, 0, 0);
      DWORD waited = process ? WaitForSingleObject(process, 5000) : WAIT_FAILED;
      if (process) CloseHandle(process);
      if (waited != WAIT_OBJECT_0) {
        // No process to wait for: give the window a moment, then look again.
        Sleep(200);
        if (FindWindowW(nullptr, title) == window) return ERROR_TIMEOUT;
      }
    }
  }
  return ERROR_SUCCESS;
}

DWORD CopyRepeater(const std::wstring& fromFolder, const std::wstring& name) {
  std::wstring folder = contracts::kRepeaterDir;
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return GetLastError();
  std::wstring target = folder + name;
  if (FileExists(target)) SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!CopyFileW((fromFolder + name).c_str(), target.c_str(), FALSE)) return GetLastError();
  return ERROR_SUCCESS;
}

DWORD DeleteRepeater(const std::wstring& name, bool& rebootRequired) {
  return DeleteFileNow(std::wstring(contracts::kRepeaterDir) + name, rebootRequired);
}

DWORD RemoveRepeaterFolder() {
  std::wstring folder = contracts::kRepeaterDir;
  folder.pop_back();  // no trailing backslash
  if (RemoveDirectoryW(folder.c_str())) return ERROR_SUCCESS;
  DWORD e = GetLastError();
  // Files of the user's own stay, and so does their folder.
  if (e == ERROR_DIR_NOT_EMPTY || e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return ERROR_SUCCESS;
  return e;
}

namespace {

// Removes `path` under HKEY_CURRENT_USER when it holds no value and no key.
void DeleteKeyIfEmpty(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD subkeys = 1, values = 1;
  const bool empty = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                      nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                     subkeys == 0 && values == 0;
  RegCloseKey(key);
  if (empty) RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
}

}  // namespace

std::vector<std::wstring> RepeaterValuesPresent() {
  std::vector<std::wstring> present;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, contracts::kRepeaterKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return present;
  for (const std::wstring& name : RepeaterValues())
    if (RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
      present.push_back(name);
  RegCloseKey(key);
  return present;
}

DWORD DeleteRepeaterValue(const std::wstring& name) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, contracts::kRepeaterKey, 0, KEY_SET_VALUE, &key);
  if (rc == ERROR_SUCCESS) {
    rc = RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
  }
  if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
  const std::wstring repeaterKey = contracts::kRepeaterKey;
  DeleteKeyIfEmpty(repeaterKey);
  DeleteKeyIfEmpty(repeaterKey.substr(0, repeaterKey.rfind(L'\\')));
  return static_cast<DWORD>(rc);
}

void NotifyWizard() {
  HWND wizard = FindWindowW(nullptr, contracts::kInstallerTitle);
  if (!wizard) return;
  DWORD_PTR answer = 0;
  // Sent, so the wizard has seen it when the installer ends; a wizard that
  // does not answer still finds it in its queue.
  if (!SendMessageTimeoutW(wizard, contracts::kWmStageDone, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer))
    PostMessageW(wizard, contracts::kWmStageDone, 0, 0);
}

}  // namespace velmora::setup

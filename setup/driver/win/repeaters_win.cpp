#include "setup/driver/win/repeaters_win.h"

#include "contracts/messages.h"
#include "contracts/names.h"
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

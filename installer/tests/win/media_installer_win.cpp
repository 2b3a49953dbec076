// Stands in for the installers on the wizard's media ("LML\setup.exe",
// "LML\setup64.exe", "APP\velmoraMouse_setup.exe"): appends its own file
// name to "started.log" in the current folder (the wizard's, which
// ShellExecute passes on), and then, as a real installer does when it has
// finished, posts the stage-done message to the window titled
// "VelmoraInstaller". The application installer also sets
// "SetupUIInstalled" as the real one does.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "contracts/messages.h"
#include "contracts/names.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  const wchar_t* name = wcsrchr(path, L'\\');
  name = name ? name + 1 : path;
  if (FILE* log = _wfopen(L"started.log", L"a")) {
    fwprintf(log, L"%ls\n", name);
    fclose(log);
  }
  if (_wcsicmp(name, L"velmoraMouse_setup.exe") == 0) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, velmora::contracts::kRepeaterKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) == ERROR_SUCCESS) {
      const DWORD one = 1;
      RegSetValueExW(key, velmora::contracts::kValueSetupUiInstalled, 0, REG_DWORD,
                     reinterpret_cast<const BYTE*>(&one), sizeof one);
      RegCloseKey(key);
    }
  }
  for (int i = 0; i < 100; ++i) {
    if (HWND wizard = FindWindowW(nullptr, velmora::contracts::kInstallerTitle)) {
      PostMessageW(wizard, velmora::contracts::kWmStageDone, 0, 0);
      return 0;
    }
    Sleep(50);
  }
  return 1;
}

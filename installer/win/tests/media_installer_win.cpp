// Stands in for the installers on the wizard's media ("LML\setup.exe",
// "LML\setup64.exe", "APP\velmoraMouse_setup.exe"): appends its own file
// name to "started.log" in the current folder (the wizard's, which
// ShellExecute passes on), and then, as a real installer does when it has
// finished, posts the stage-done message to the window titled
// "VelmoraInstaller". The application installer also sets
// "SetupUIInstalled" as the real one does. Under any other name (the tests'
// viewer for "help/main.html") it logs its name and arguments and posts
// nothing. With VELMORA_FIXTURE_FAIL="NAME:CODE[,NAME:CODE...]" in its
// environment, the installer of such a file name fails instead: it posts nothing and ends with
// CODE, as the driver installer does when it fails or is refused. Every copy also notes its name in "ran.log" beside itself, so a
// test can tell which copy of a program was started.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <initializer_list>
#include <string>

#include <shellapi.h>

#include "contracts/messages.h"
#include "contracts/names.h"

namespace {
bool IsInstaller(const wchar_t* name) {
  for (const wchar_t* known : {L"setup.exe", L"setup64.exe", L"velmoraMouse_setup.exe"})
    if (_wcsicmp(name, known) == 0) return true;
  return false;
}
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  const wchar_t* name = wcsrchr(path, L'\\');
  name = name ? name + 1 : path;
  const bool installer = IsInstaller(name);
  const std::wstring ranLog = std::wstring(path, static_cast<size_t>(name - path)) + L"ran.log";
  if (FILE* ran = _wfopen(ranLog.c_str(), L"a")) {
    fwprintf(ran, L"%ls\n", name);
    fclose(ran);
  }
  if (FILE* log = _wfopen(L"started.log", L"a")) {
    if (installer) {
      fwprintf(log, L"%ls\n", name);
    } else {
      int argc = 0;
      wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
      fwprintf(log, L"%ls %ls\n", name, argv && argc > 1 ? argv[1] : L"");
      LocalFree(argv);
    }
    fclose(log);
  }
  if (!installer) return 0;
  wchar_t failing[256] = {};
  if (GetEnvironmentVariableW(L"VELMORA_FIXTURE_FAIL", failing, 256) > 0) {
    for (wchar_t* entry = failing; entry && *entry;) {
      wchar_t* next = wcschr(entry, L',');
      if (next) *next++ = 0;
      if (wchar_t* colon = wcschr(entry, L':')) {
        *colon = 0;
        if (_wcsicmp(entry, name) == 0) return _wtoi(colon + 1);
      }
      entry = next;
    }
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

// repeater_process_win.h: starts sonorelay.exe for a test and finds,
// reads and closes its window from outside, as the engine and the wizard do.
#pragma once

#include <windows.h>

#include <mmsystem.h>

#include <cstdlib>
#include <string>

#include "contracts/names.h"

namespace velmora::mmerepeater::test {

inline constexpr auto& kRepeaterTitle = velmora::contracts::kMmeRepeaterTitle;

// A Unix path of the build tree as Wine sees it (drive Z: is the root).
inline std::wstring FromUnixPath(const char* unixPath) {
  std::wstring p = L"Z:";
  for (const char* c = unixPath; *c; ++c) p += *c == '/' ? L'\\' : wchar_t(static_cast<unsigned char>(*c));
  return p;
}

// sonorelay.exe of this build tree (ctest names it in SONORELAY_EXE).
inline std::wstring BuiltRepeaterPath() {
  const char* p = getenv("SONORELAY_EXE");
  return p ? FromUnixPath(p) : velmora::contracts::kMmeRepeaterExe;
}

// Stores "MMEAudioIdx" for the wave-out device called `name` (the wizard's
// job on a user's machine); 0 when there is no such device.
// In a fresh Wine prefix the first program that lists the devices may see
// them in another order than every later one; a test that stores an index
// makes sure another program has listed them first (WarmUpDeviceList).
inline DWORD SelectOutput(const wchar_t* name) {
  DWORD index = 0;
  for (UINT i = 0; i < waveOutGetNumDevs(); ++i) {
    WAVEOUTCAPSW caps{};
    if (waveOutGetDevCapsW(i, &caps, sizeof(caps)) == MMSYSERR_NOERROR && std::wstring(caps.szPname) == name) {
      index = i + 1;
      break;
    }
  }
  HKEY key;
  if (index && RegCreateKeyExW(HKEY_CURRENT_USER, velmora::contracts::kRepeaterKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                               &key, nullptr) == ERROR_SUCCESS) {
    RegSetValueExW(key, velmora::contracts::kValueMmeAudioIdx, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&index), sizeof(index));
    RegCloseKey(key);
  }
  return index;
}

// Runs `relayprobe devices` (beside sonorelay.exe's tests) once and waits for it.
inline bool WarmUpDeviceList() {
  const char* p = getenv("RELAYPROBE_EXE");
  if (!p) return false;
  std::wstring exe = FromUnixPath(p);
  std::wstring cmd = L"\"" + exe + L"\" devices";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
    return false;
  bool ok = WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return ok;
}

inline HWND WaitForWindow(DWORD ms) {
  DWORD t0 = GetTickCount();
  for (;;) {
    if (HWND h = FindWindowW(nullptr, kRepeaterTitle)) return h;
    if (GetTickCount() - t0 >= ms) return nullptr;
    Sleep(5);
  }
}

inline std::wstring ControlText(HWND wnd, int id) {
  wchar_t buf[512] = L"";
  HWND c = GetDlgItem(wnd, id);
  if (!c) return L"(no control)";
  SendMessageTimeoutW(c, WM_GETTEXT, 512, LPARAM(buf), SMTO_ABORTIFHUNG, 2000, nullptr);
  return buf;
}

// Polls a control until its text is `want` (posted messages are handled in
// their own time); returns the last text seen.
inline std::wstring WaitForText(HWND wnd, int id, const std::wstring& want, DWORD ms = 3000) {
  DWORD t0 = GetTickCount();
  std::wstring t;
  do {
    t = ControlText(wnd, id);
    if (t == want) break;
    Sleep(10);
  } while (GetTickCount() - t0 < ms);
  return t;
}

// A started sonorelay.exe; closes it (WM_CLOSE, then by its handle) when
// the test ends so nothing outlives the test.
class RepeaterProcess {
 public:
  bool Start(const std::wstring& exe, WORD show) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = show;
    std::wstring cmd = L"\"" + exe + L"\"";
    return CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_) != 0;
  }
  // Exit code after the process ended within `ms`, or -1.
  long WaitExit(DWORD ms) {
    if (!pi_.hProcess || WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return long(code);
  }
  ~RepeaterProcess() {
    if (!pi_.hProcess) return;
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) {
      if (HWND h = FindWindowW(nullptr, kRepeaterTitle)) SendMessageTimeoutW(h, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
      if (WaitForSingleObject(pi_.hProcess, 5000) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 1);
    }
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }

 private:
  PROCESS_INFORMATION pi_{};
};

}  // namespace velmora::mmerepeater::test

// relayprobe.exe: what the Wine scenario scripts need from the Windows side.
//   relayprobe devices            wave-in and wave-out devices as Wine lists them
//   relayprobe select NAME        store "MMEAudioIdx" for the wave-out device NAME
//   relayprobe unselect           delete "MMEAudioIdx"
//   relayprobe select-text        store "MMEAudioIdx" as text (a value of the wrong type)
//   relayprobe select-mapper      store "MMEAudioIdx" 0 (the wave mapper)
//   relayprobe wait-window MS     exit 0 once the repeater window exists
//   relayprobe text ID            print the text of a control of the window
//   relayprobe close              WM_CLOSE to the window; exit 0 once it is gone
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "mmerepeater/win/tests/repeater_process_win.h"

using namespace velmora::mmerepeater::test;

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const wchar_t* cmd = argv[1];
  if (!wcscmp(cmd, L"devices")) {
    for (UINT i = 0; i < waveInGetNumDevs(); ++i) {
      WAVEINCAPSW c{};
      if (waveInGetDevCapsW(i, &c, sizeof(c)) == MMSYSERR_NOERROR) wprintf(L"in %u: %ls\n", i, c.szPname);
    }
    for (UINT i = 0; i < waveOutGetNumDevs(); ++i) {
      WAVEOUTCAPSW c{};
      if (waveOutGetDevCapsW(i, &c, sizeof(c)) == MMSYSERR_NOERROR) wprintf(L"out %u: %ls\n", i, c.szPname);
    }
    return 0;
  }
  if (!wcscmp(cmd, L"select") && argc > 2) {
    DWORD index = SelectOutput(argv[2]);
    wprintf(L"%lu\n", index);
    return index ? 0 : 1;
  }
  if (!wcscmp(cmd, L"unselect") || !wcscmp(cmd, L"select-text") || !wcscmp(cmd, L"select-mapper")) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, velmora::contracts::kRepeaterKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
      return 1;
    LONG r = ERROR_SUCCESS;
    if (!wcscmp(cmd, L"unselect")) {
      r = RegDeleteValueW(key, velmora::contracts::kValueMmeAudioIdx);
      if (r == ERROR_FILE_NOT_FOUND) r = ERROR_SUCCESS;
    } else if (!wcscmp(cmd, L"select-mapper")) {
      const DWORD mapper = 0;
      r = RegSetValueExW(key, velmora::contracts::kValueMmeAudioIdx, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mapper),
                         sizeof(mapper));
    } else {
      const wchar_t text[] = L"3";
      r = RegSetValueExW(key, velmora::contracts::kValueMmeAudioIdx, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                         sizeof(text));
    }
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? 0 : 1;
  }
  if (!wcscmp(cmd, L"wait-window") && argc > 2) return WaitForWindow(DWORD(_wtoi(argv[2]))) ? 0 : 1;
  HWND wnd = FindWindowW(nullptr, kRepeaterTitle);
  if (!wnd) return 1;
  if (!wcscmp(cmd, L"text") && argc > 2) {
    wprintf(L"%ls\n", ControlText(wnd, _wtoi(argv[2])).c_str());
    return 0;
  }
  if (!wcscmp(cmd, L"close")) {
    SendMessageW(wnd, WM_CLOSE, 0, 0);
    return IsWindow(wnd) ? 1 : 0;
  }
  return 2;
}

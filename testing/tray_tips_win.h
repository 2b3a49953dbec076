// tray_tips_win.h: the tips the tray holds, read from the tray's tooltip
// windows through memory of the process that owns them (the pointer
// messages of a tooltip are not carried across processes), so a test sees
// the text the user would.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::testing {
namespace tray_tips_detail {

// TOOLINFOW as a 64-bit process lays it out: a 32-bit reader reads the tray
// of a 64-bit shell (the shipping program's flavour in a 64-bit prefix).
struct ToolInfo64 {
  uint32_t cbSize, uFlags;
  uint64_t hwnd, uId;
  int32_t rect[4];
  uint64_t hinst, lpszText, lParam, lpReserved;
};
static_assert(sizeof(ToolInfo64) == 72, "the 64-bit TOOLINFOW");

inline bool Is64Bit(HANDLE process) {
  SYSTEM_INFO si;
  GetNativeSystemInfo(&si);
  if (si.wProcessorArchitecture != PROCESSOR_ARCHITECTURE_AMD64) return false;
  BOOL wow = FALSE;
  return IsWow64Process(process, &wow) && !wow;
}

// The tool record's text pointer, in the owner's layout.
inline void PointText(TOOLINFOW& ti, uint64_t text) {
  ti.lpszText = reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(text));
}
inline void PointText(ToolInfo64& ti, uint64_t text) { ti.lpszText = text; }

template <class Info>
bool ReadTools(HWND tip, HANDLE process, BYTE* remote, std::vector<std::wstring>& out) {
  constexpr SIZE_T kChars = 512;
  const uint64_t remoteText = reinterpret_cast<uintptr_t>(remote) + sizeof(Info);
  const int count = static_cast<int>(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    Info ti{};
    ti.cbSize = sizeof ti;
    PointText(ti, remoteText);
    const wchar_t none = 0;
    SIZE_T done = 0;
    if (!WriteProcessMemory(process, remote, &ti, sizeof ti, &done) ||
        !WriteProcessMemory(process, remote + sizeof(Info), &none, sizeof none, &done) ||
        !SendMessageW(tip, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(remote)))
      return false;
    // The tool is named now (window, id): ask for its text into our buffer.
    if (!ReadProcessMemory(process, remote, &ti, sizeof ti, &done)) return false;
    PointText(ti, remoteText);
    if (!WriteProcessMemory(process, remote, &ti, sizeof ti, &done)) return false;
    SendMessageW(tip, TTM_GETTEXTW, kChars, reinterpret_cast<LPARAM>(remote));
    wchar_t text[kChars] = {};
    if (!ReadProcessMemory(process, remote + sizeof(Info), text, sizeof text - sizeof(wchar_t), &done))
      return false;
    out.push_back(text);
  }
  return true;
}

// Every tool text of one tooltip window, read in its owner's memory.
inline bool ToolTexts(HWND tip, std::vector<std::wstring>& out) {
  DWORD pid = 0;
  GetWindowThreadProcessId(tip, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE |
                                   PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return false;
  auto* remote = static_cast<BYTE*>(VirtualAllocEx(process, nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
  bool ok = remote != nullptr;
  if (ok) {
    ok = Is64Bit(process) == (sizeof(void*) == 8) ? ReadTools<TOOLINFOW>(tip, process, remote, out)
                                                   : ReadTools<ToolInfo64>(tip, process, remote, out);
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  }
  CloseHandle(process);
  return ok;
}

}  // namespace tray_tips_detail

// Each tip of every tooltip window on the desktop; false when none of them
// could be read.
inline bool ReadTrayTips(std::vector<std::wstring>& tips) {
  bool any = false;
  for (HWND h = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr); h;
       h = FindWindowExW(nullptr, h, TOOLTIPS_CLASSW, nullptr)) {
    std::vector<std::wstring> texts;
    if (!tray_tips_detail::ToolTexts(h, texts)) continue;
    any = true;
    tips.insert(tips.end(), texts.begin(), texts.end());
  }
  return any;
}

}  // namespace velmora::testing

// tray_probe: what the user sees of the application in the tray, read from
// outside the way the user meets it: the tips the tray shows, and whether
// the tray menu offers "Vibrate for" (opened with the tray icon's own
// right-click message, walked with the keys).
//
//   tray_probe tips           each tip the tray holds, one a line (UTF-8)
//   tray_probe menu [choose]  "vibrate-for yes" or "vibrate-for no"; with
//                             choose, its first entry ("All sound") is taken
//
// The tips are read from the tray's tooltip windows through memory of the
// process that owns them (the pointer messages of a tooltip are not carried
// across processes). Exit status 2 when nothing could be read.
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/win/tray_icon_win.h"
#include "contracts/names.h"

namespace {

std::string Utf8(const std::wstring& w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
  return s;
}

struct FindWindows {
  const wchar_t* cls;
  DWORD pid;
  std::vector<HWND> found;
};

BOOL CALLBACK AddIfVisible(HWND h, LPARAM p) {
  auto* f = reinterpret_cast<FindWindows*>(p);
  wchar_t name[64];
  DWORD owner = 0;
  GetWindowThreadProcessId(h, &owner);
  if (GetClassNameW(h, name, 64) && lstrcmpW(name, f->cls) == 0 && (f->pid == 0 || owner == f->pid) &&
      IsWindowVisible(h))
    f->found.push_back(h);
  return TRUE;
}

// The visible top-level windows of a class (of one process, when pid is given).
std::vector<HWND> TopWindows(const wchar_t* cls, DWORD pid = 0) {
  FindWindows f{cls, pid, {}};
  EnumWindows(AddIfVisible, reinterpret_cast<LPARAM>(&f));
  return f.found;
}

std::vector<HWND> AllTopWindows(const wchar_t* cls) {
  std::vector<HWND> all;
  for (HWND h = FindWindowExW(nullptr, nullptr, cls, nullptr); h; h = FindWindowExW(nullptr, h, cls, nullptr))
    all.push_back(h);
  return all;
}

// TOOLINFOW as a 64-bit process lays it out: a 32-bit probe reads the tray
// of a 64-bit shell (the shipping program's flavour in a 64-bit prefix).
struct ToolInfo64 {
  uint32_t cbSize, uFlags;
  uint64_t hwnd, uId;
  int32_t rect[4];
  uint64_t hinst, lpszText, lParam, lpReserved;
};
static_assert(sizeof(ToolInfo64) == 72, "the 64-bit TOOLINFOW");

bool Is64Bit(HANDLE process) {
  SYSTEM_INFO si;
  GetNativeSystemInfo(&si);
  if (si.wProcessorArchitecture != PROCESSOR_ARCHITECTURE_AMD64) return false;
  BOOL wow = FALSE;
  return IsWow64Process(process, &wow) && !wow;
}

// The tool record's text pointer, in the owner's layout.
void PointText(TOOLINFOW& ti, uint64_t text) { ti.lpszText = reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(text)); }
void PointText(ToolInfo64& ti, uint64_t text) { ti.lpszText = text; }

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
bool ToolTexts(HWND tip, std::vector<std::wstring>& out) {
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

bool WaitFor(const std::function<bool()>& cond, DWORD ms) {
  for (DWORD waited = 0; waited < ms; waited += 20) {
    if (cond()) return true;
    Sleep(20);
  }
  return cond();
}

int Tips() {
  bool any = false;
  for (HWND tip : AllTopWindows(TOOLTIPS_CLASSW)) {
    std::vector<std::wstring> texts;
    if (!ToolTexts(tip, texts)) continue;
    any = true;
    for (const std::wstring& t : texts) std::printf("%s\n", Utf8(t).c_str());
  }
  return any ? 0 : 2;
}

int Menu(bool choose) {
  const HWND frame = FindWindowW(velmora::contracts::kAppFrameClass, nullptr);
  if (!frame) return 2;
  DWORD pid = 0;
  GetWindowThreadProcessId(frame, &pid);
  const auto menus = [&] { return TopWindows(L"#32768", pid); };
  PostMessageW(frame, kTrayCallbackMessage, kTrayIconId, WM_RBUTTONUP);
  if (!WaitFor([&] { return !menus().empty(); }, 5000)) return 2;
  // "Setup", "Help", then the entry after them; into it if it is a submenu.
  const HWND menu = menus().front();
  for (WPARAM key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT}) PostMessageW(menu, WM_KEYDOWN, key, 0);
  const bool sub = WaitFor([&] { return menus().size() == 2; }, 3000);
  std::printf("vibrate-for %s\n", sub ? "yes" : "no");
  if (sub && choose) {
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  } else {
    PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(frame, WM_CANCELMODE, 0, 0);
  }
  return WaitFor([&] { return menus().empty(); }, 5000) ? 0 : 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring what = argc > 1 ? argv[1] : L"";
  if (what == L"tips") return Tips();
  if (what == L"menu") return Menu(argc > 2 && std::wstring(argv[2]) == L"choose");
  std::fprintf(stderr, "usage: tray_probe tips | menu [choose]\n");
  return 1;
}

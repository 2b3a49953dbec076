// tray_probe: what the user sees of the application in the tray, read from
// outside the way the user meets it: the tips the tray shows, and whether
// the tray menu offers "Vibrate for" (opened with the tray icon's own
// right-click message, walked with the keys).
//
//   tray_probe tips           each tip the tray holds, one a line (UTF-8)
//   tray_probe menu [choose]  "vibrate-for yes" or "vibrate-for no"; with
//                             choose, its first entry ("All sound") is taken
//
// The tips are read from the tray's tooltip windows (testing/tray_tips_win.h).
// Exit status 2 when nothing could be read.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/win/tray_icon_win.h"
#include "contracts/names.h"
#include "testing/tray_tips_win.h"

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

bool WaitFor(const std::function<bool()>& cond, DWORD ms) {
  for (DWORD waited = 0; waited < ms; waited += 20) {
    if (cond()) return true;
    Sleep(20);
  }
  return cond();
}

int Tips() {
  std::vector<std::wstring> tips;
  const bool any = velmora::testing::ReadTrayTips(tips);
  for (const std::wstring& t : tips) std::printf("%s\n", Utf8(t).c_str());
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

// tray_probe: what the user sees of the application in the tray, read from
// outside the way the user meets it: the tips the tray shows, the tray
// menu's "Vibrate for" and the settings sheet's Haptic Test (the menu opened
// with the tray icon's own right-click message, walked with the keys; the
// sheet's buttons pressed and released with the mouse's messages).
//
//   tray_probe tips              each tip the tray holds, one a line (UTF-8)
//   tray_probe menu [all]        "vibrate-for yes" or "vibrate-for no"; with all,
//                                its first entry ("All sound") is taken
//   tray_probe menu only|except N   the Nth program (from 1, in the menu's order)
//                                of the programs list, or of "All sound except"
//   tray_probe haptic-test MS    "Setup" opens the sheet, its Haptic tab, its Test
//                                pressed ("haptic-test pressed"); MS later Close
//
// The tips are read from the tray's tooltip windows (testing/tray_tips_win.h).
// Exit status 2 when nothing could be read or found.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/core/resource_ids.h"
#include "app/win/tray_icon_win.h"
#include "contracts/names.h"
#include "testing/child_window_win.h"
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

// The tray menu, opened as a right-click on the icon does; nullptr when it
// does not show.
HWND OpenTrayMenu(HWND frame, DWORD pid) {
  PostMessageW(frame, kTrayCallbackMessage, kTrayIconId, WM_RBUTTONUP);
  HWND menu = nullptr;
  WaitFor([&] {
    const std::vector<HWND> open = TopWindows(L"#32768", pid);
    menu = open.empty() ? nullptr : open.front();
    return menu != nullptr;
  }, 5000);
  return menu;
}

void Keys(HWND menu, std::initializer_list<WPARAM> keys) {
  for (WPARAM key : keys) PostMessageW(menu, WM_KEYDOWN, key, 0);
}

// pick: "" (look only), "all", "only" or "except" with the program's place n.
int Menu(const std::wstring& pick, int n) {
  const HWND frame = FindWindowW(velmora::contracts::kAppFrameClass, nullptr);
  if (!frame) return 2;
  DWORD pid = 0;
  GetWindowThreadProcessId(frame, &pid);
  const auto menus = [&] { return TopWindows(L"#32768", pid); };
  const HWND menu = OpenTrayMenu(frame, pid);
  if (!menu) return 2;
  // "Setup", "Help", then the entry after them; into it if it is a submenu
  // (its first entry, "All sound", chosen).
  Keys(menu, {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT});
  const bool sub = WaitFor([&] { return menus().size() == 2; }, 3000);
  std::printf("vibrate-for %s\n", sub ? "yes" : "no");
  if (sub && pick == L"all") {
    Keys(menu, {VK_RETURN});
  } else if (sub && pick == L"only" && n > 0) {
    // The programs follow "All sound" (the separator is passed over).
    for (int i = 0; i < n; ++i) Keys(menu, {VK_DOWN});
    Keys(menu, {VK_RETURN});
  } else if (sub && pick == L"except" && n > 0) {
    // "All sound except" is the last entry: up from the first, then into it.
    Keys(menu, {VK_UP, VK_RIGHT});
    if (!WaitFor([&] { return menus().size() == 3; }, 3000)) return 2;
    for (int i = 1; i < n; ++i) Keys(menu, {VK_DOWN});
    Keys(menu, {VK_RETURN});
  } else {
    Keys(menu, {VK_ESCAPE, VK_ESCAPE});
    PostMessageW(frame, WM_CANCELMODE, 0, 0);
  }
  return WaitFor([&] { return menus().empty(); }, 5000) ? 0 : 2;
}

// A button pressed and released in its middle, as the mouse does.
void Press(HWND button) {
  RECT r;
  GetClientRect(button, &r);
  const LPARAM middle = MAKELPARAM(r.right / 2, r.bottom / 2);
  PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, middle);
  PostMessageW(button, WM_LBUTTONUP, 0, middle);
}

// A visible control of that id anywhere in the window (its pages' too).
HWND VisibleControl(HWND window, int id) {
  return velmora::testing::FindChildWindow(window,
                                           [id](HWND h) { return GetDlgCtrlID(h) == id && IsWindowVisible(h); });
}

int HapticTest(DWORD ms) {
  const HWND frame = FindWindowW(velmora::contracts::kAppFrameClass, nullptr);
  if (!frame) return 2;
  DWORD pid = 0;
  GetWindowThreadProcessId(frame, &pid);
  const HWND menu = OpenTrayMenu(frame, pid);
  if (!menu) return 2;
  Keys(menu, {VK_DOWN, VK_RETURN});  // "Setup"
  HWND sheet = nullptr;
  WaitFor([&] {
    for (HWND w : TopWindows(L"#32770", pid))
      if (GetDlgItem(w, IDC_TAB_HAPTIC)) sheet = w;
    return sheet != nullptr;
  }, 10000);
  if (!sheet) return 2;
  Press(GetDlgItem(sheet, IDC_TAB_HAPTIC));
  HWND test = nullptr;
  if (!WaitFor([&] { return (test = VisibleControl(sheet, IDC_HAPTIC_TEST)) != nullptr; }, 5000)) return 2;
  Press(test);
  std::printf("haptic-test pressed\n");
  std::fflush(stdout);
  Sleep(ms);
  Press(GetDlgItem(sheet, IDC_SHEET_CLOSE));
  return WaitFor([&] { return !IsWindow(sheet); }, 5000) ? 0 : 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring what = argc > 1 ? argv[1] : L"";
  const std::wstring pick = argc > 2 ? argv[2] : L"";
  if (what == L"tips") return Tips();
  if (what == L"menu") return Menu(pick, argc > 3 ? _wtoi(argv[3]) : 0);
  if (what == L"haptic-test" && argc > 2) return HapticTest(static_cast<DWORD>(_wtoi(argv[2])));
  std::fprintf(stderr, "usage: tray_probe tips | menu [all | only N | except N] | haptic-test MS\n");
  return 1;
}

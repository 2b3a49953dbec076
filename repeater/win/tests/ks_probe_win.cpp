// Looks at and pokes the repeater's window from outside, as a user or another
// program would, for the Wine scenario tests:
//   ks_probe wait TITLE MS          wait until a top-level window of that title exists
//   ks_probe gone TITLE MS          wait until it is gone
//   ks_probe meters TITLE           "in=N out=N over=T under=T lv=a,b,..." (queue, counters, 9 levels)
//   ks_probe text TITLE ID          text of a control
//   ks_probe state TITLE ID         "checked=N enabled=N"
//   ks_probe visible TITLE          1 or 0
//   ks_probe minimize TITLE         the system menu's Minimize
//   ks_probe trayclick TITLE        a left click on the tray icon
//   ks_probe click TITLE ID         a button click
//   ks_probe select TITLE ID INDEX  choose a drop-down entry
//   ks_probe type TITLE ID TEXT     type into a number field and leave it
//   ks_probe tick TITLE ID 0|1      untick or tick a check box as a click would
//   ks_probe post TITLE MSG         post a message (number) with wParam and lParam 0
//   ks_probe run EXE ARGS           run EXE with exactly ARGS as its command line; its exit code
//   ks_probe spawn EXE ARGS SHOW    start it with that show command and do not wait
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "contracts/messages.h"

namespace {

HWND Find(const char* title) { return FindWindowA(nullptr, title); }

std::string Text(HWND w) {
  char buf[256] = {};
  SendMessageTimeoutA(w, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 3000, nullptr);
  return buf;
}

bool WaitFor(const char* title, int ms, bool present) {
  for (int t = 0; t <= ms; t += 50) {
    if ((Find(title) != nullptr) == present) return true;
    Sleep(50);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string cmd = argv[1];
  const char* title = argv[2];
  if (cmd == "run" || cmd == "spawn") {
    // The program sees the line as a caller's CreateProcess or ShellExecute
    // gives it, quotes and all.
    std::string line = std::string("\"") + argv[2] + "\"";
    if (argc > 3) line += std::string(" ") + argv[3];
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    if (cmd == "spawn" && argc > 4) {
      si.dwFlags = STARTF_USESHOWWINDOW;
      si.wShowWindow = static_cast<WORD>(std::atoi(argv[4]));
    }
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 200;
    if (cmd == "spawn") {
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
      return 0;
    }
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 201;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
  }
  if (cmd == "wait") return WaitFor(title, argc > 3 ? std::atoi(argv[3]) : 10000, true) ? 0 : 1;
  if (cmd == "gone") return WaitFor(title, argc > 3 ? std::atoi(argv[3]) : 10000, false) ? 0 : 1;
  HWND w = Find(title);
  if (!w) {
    std::fprintf(stderr, "no window \"%s\"\n", title);
    return 1;
  }
  const int id = argc > 3 ? std::atoi(argv[3]) : 0;
  if (cmd == "meters") {
    const int meters[9] = {1022, 1023, 1024, 1025, 1026, 1027, 1028, 1029, 1031};
    std::printf("in=%ld out=%ld over=%s under=%s lv=", static_cast<long>(SendDlgItemMessageA(w, 1011, PBM_GETPOS, 0, 0)),
                static_cast<long>(SendDlgItemMessageA(w, 1014, PBM_GETPOS, 0, 0)), Text(GetDlgItem(w, 1033)).c_str(),
                Text(GetDlgItem(w, 1035)).c_str());
    for (int i = 0; i < 9; ++i)
      std::printf("%s%ld", i ? "," : "", static_cast<long>(SendDlgItemMessageA(w, meters[i], PBM_GETPOS, 0, 0)));
    std::printf("\n");
    return 0;
  }
  if (cmd == "text") {
    std::printf("%s\n", Text(id ? GetDlgItem(w, id) : w).c_str());
    return 0;
  }
  if (cmd == "state") {
    HWND c = GetDlgItem(w, id);
    std::printf("checked=%ld enabled=%d\n", static_cast<long>(SendMessageA(c, BM_GETCHECK, 0, 0)), IsWindowEnabled(c) ? 1 : 0);
    return 0;
  }
  if (cmd == "visible") {
    std::printf("%d\n", IsWindowVisible(w) ? 1 : 0);
    return 0;
  }
  if (cmd == "minimize") return PostMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0) ? 0 : 1;
  if (cmd == "trayclick") return PostMessageA(w, velmora::contracts::kKsRmTray, 0, WM_LBUTTONUP) ? 0 : 1;
  if (cmd == "click")
    return PostMessageA(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(w, id))) ? 0 : 1;
  if (cmd == "select" && argc > 4) {
    HWND c = GetDlgItem(w, id);
    SendMessageA(c, CB_SETCURSEL, static_cast<WPARAM>(std::atoi(argv[4])), 0);
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(c));
    return 0;
  }
  if (cmd == "tick" && argc > 4) {
    HWND c = GetDlgItem(w, id);
    SendMessageA(c, BM_SETCHECK, std::atoi(argv[4]) ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(c));
    return 0;
  }
  if (cmd == "post" && argc > 3) {
    const UINT msg = static_cast<UINT>(std::strtoul(argv[3], nullptr, 0));
    return PostMessageA(w, msg, 0, 0) ? 0 : 1;
  }
  if (cmd == "type" && argc > 4) {
    HWND c = GetDlgItem(w, id);
    SendMessageA(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[4]));
    char cls[32] = {};
    GetClassNameA(c, cls, sizeof cls);
    const WORD code = _stricmp(cls, "ComboBox") == 0 ? CBN_KILLFOCUS : EN_KILLFOCUS;
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(c));
    return 0;
  }
  return 2;
}

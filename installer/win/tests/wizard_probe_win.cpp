// The Wine tests' hands on the wizard: starts it and reports its exit code
// (beyond the 8 bits a Unix exit status carries), finds its pages and image
// buttons, clicks them, answers its message boxes by caption and text as a
// user would, feeds it messages and watches the repeater's registry values.
//
//   wizard_probe run EXE [WORD]         start EXE, wait, print "exit=N"
//   wizard_probe wait|gone TITLE MS     a top-level window titled TITLE appears / is gone
//   wizard_probe close TITLE MS         WM_CLOSE to each window titled TITLE, until none is left
//   wizard_probe page                   "<visible page> <visible button ids>"
//   wizard_probe click ID [off|back]    press and release a button of the visible page
//                                       (off: dragged off before release; back: off and back in)
//   wizard_probe command ID             WM_COMMAND ID posted to the wizard
//   wizard_probe release PAGE X Y       the left button released at (X, Y) of PAGE
//   wizard_probe post MSG WPARAM        MSG posted to the wizard
//   wizard_probe copydata TEXT [BYTES]  WM_COPYDATA with TEXT, BYTES long (no zero when shorter)
//   wizard_probe key esc|enter          the key pressed in the wizard
//   wizard_probe box TEXT ID MS         answer the box "Velmora"/TEXT with button ID
//   wizard_probe nobox MS               no box "Velmora" shows up within MS
//   wizard_probe answerany MS [ID]      answer the next box "Velmora" with OK (or ID), print its text
//   wizard_probe ostype 32|64           try to leave OsTypeDialog without Ok, then choose and Ok
//   wizard_probe combo PAGE             "item|item|... sel=N"
//   wizard_probe dropped PAGE           opens the page's list: "rows=R item=H list=L" (the rows
//                                       the opened list shows, its items' and its own height)
//   wizard_probe select PAGE N          choose entry N of the page's combo box
//   wizard_probe pick PAGE N            the same as the user does it: with the box's
//                                       selection-change notice to the page
//   wizard_probe rect                   "x y w h" of the wizard on the screen
//   wizard_probe regwatch NAME MS       "t=MS value=V" for each change of the repeater value NAME
//   wizard_probe firstpaint EXE         start EXE, print the ms until its window is painted
//   wizard_probe windows                how many windows the wizard has (itself included)
//   wizard_probe dropart EXE            spoil every picture and button strip of EXE
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "contracts/names.h"

namespace {

// The opened list of a drop-down box: a visible top-level "ComboLBox" of
// the box's thread.
struct DroppedList {
  DWORD thread;
  RECT rect;
};
BOOL CALLBACK FindDroppedList(HWND w, LPARAM p) {
  auto* f = reinterpret_cast<DroppedList*>(p);
  wchar_t cls[32] = {};
  GetClassNameW(w, cls, 32);
  if (_wcsicmp(cls, L"ComboLBox") != 0 || !IsWindowVisible(w) || GetWindowThreadProcessId(w, nullptr) != f->thread)
    return TRUE;
  GetWindowRect(w, &f->rect);
  return FALSE;
}

const wchar_t* const kPages[] = {L"StagePage", L"KsModePage", L"OutputDevicePage", L"AudioSetupPage"};

std::wstring Widen(const char* s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  w.resize(wcslen(w.c_str()));
  return w;
}

std::string Narrow(const std::wstring& w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  s.resize(strlen(s.c_str()));
  return s;
}

HWND Wizard() { return FindWindowW(nullptr, velmora::contracts::kInstallerTitle); }

HWND Page(const std::wstring& name) {
  HWND w = Wizard();
  return w ? FindWindowExW(w, nullptr, L"#32770", name.c_str()) : nullptr;
}

HWND VisiblePage() {
  for (const wchar_t* name : kPages) {
    HWND p = Page(name);
    if (p && IsWindowVisible(p)) return p;
  }
  return nullptr;
}

std::wstring Text(HWND w) {
  wchar_t buf[1024] = {};
  GetWindowTextW(w, buf, 1024);
  return buf;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
  return out;
}

bool IsButton(HWND w) {
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  return _wcsicmp(cls, L"Button") == 0;
}

// The visible button with `id` on the visible page, or the wizard's own.
HWND FindButton(int id) {
  if (HWND page = VisiblePage())
    for (HWND c : Children(page))
      if (IsButton(c) && IsWindowVisible(c) && GetDlgCtrlID(c) == id) return c;
  if (HWND w = Wizard())
    for (HWND c : Children(w))
      if (IsButton(c) && IsWindowVisible(c) && GetDlgCtrlID(c) == id) return c;
  return nullptr;
}

// A message box (or OsTypeDialog) titled "Velmora" whose static texts hold `text`.
HWND FindBox(const std::wstring& text) {
  HWND found = nullptr;
  for (HWND w = FindWindowW(L"#32770", L"Velmora"); w && !found; w = FindWindowExW(nullptr, w, L"#32770", L"Velmora")) {
    if (!IsWindowVisible(w)) continue;
    for (HWND c : Children(w))
      if (text.empty() || Text(c) == text) found = w;
  }
  return found;
}

void ListBoxes() {
  for (HWND w = FindWindowW(L"#32770", L"Velmora"); w; w = FindWindowExW(nullptr, w, L"#32770", L"Velmora"))
    for (HWND c : Children(w)) printf("  box text: %s\n", Narrow(Text(c)).c_str());
}

bool WaitFor(const std::wstring& title, int ms, bool present) {
  for (int t = 0; t <= ms; t += 50) {
    if ((FindWindowW(nullptr, title.c_str()) != nullptr) == present) return true;
    Sleep(50);
  }
  return false;
}

bool ReadValue(const std::wstring& name, DWORD& value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, velmora::contracts::kRepeaterKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  DWORD size = sizeof value, type = 0;
  const bool ok = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                  ERROR_SUCCESS && type == REG_DWORD;
  RegCloseKey(key);
  return ok;
}

int Click(int id, const std::string& how) {
  HWND b = FindButton(id);
  if (b == nullptr) {
    printf("no visible button %d\n", id);
    return 1;
  }
  RECT r;
  GetClientRect(b, &r);
  const LPARAM inside = MAKELPARAM(r.right / 2, r.bottom / 2);
  const LPARAM outside = MAKELPARAM(static_cast<WORD>(-40), static_cast<WORD>(-40));
  PostMessageW(b, WM_LBUTTONDOWN, MK_LBUTTON, inside);
  if (how == "off" || how == "back") PostMessageW(b, WM_MOUSEMOVE, MK_LBUTTON, outside);
  if (how == "back") PostMessageW(b, WM_MOUSEMOVE, MK_LBUTTON, inside);
  PostMessageW(b, WM_LBUTTONUP, 0, how == "off" ? outside : inside);
  return 0;
}

struct Art {
  const wchar_t* type;
  const wchar_t* name;
  std::vector<WORD> languages;
};

BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR art) {
  reinterpret_cast<Art*>(art)->languages.push_back(language);
  return TRUE;
}

// The wizard without usable artwork: every "Image" picture and every strip.
int DropArt(const std::wstring& exe) {
  std::vector<Art> art;
  for (const wchar_t* n : {L"IMG_BG1", L"IMG_TITLE", L"IMG_ST1_A", L"IMG_ST2_A", L"IMG_ST3_A", L"IMG_ST1_B", L"IMG_ST2_B",
                           L"IMG_ST3_B", L"IMG_AUDIOSET"})
    art.push_back({L"IMAGE", n, {}});
  for (const wchar_t* n : {L"IDB_STARTBT", L"IDB_NEXTBT", L"IDB_CONFIMBT", L"IDB_TESTBT", L"IDB_YESBT", L"IDB_NOBT",
                           L"IDB_CONFIGBT", L"IDB_FINISHBT"})
    art.push_back({MAKEINTRESOURCEW(2) /* RT_BITMAP */, n, {}});
  HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return 1;
  for (Art& a : art) EnumResourceLanguagesW(module, a.type, a.name, &AddLanguage, reinterpret_cast<LONG_PTR>(&a));
  FreeLibrary(module);
  HANDLE update = BeginUpdateResourceW(exe.c_str(), FALSE);
  if (update == nullptr) return 1;
  // (Wine's resource update keeps deleted entries; four bytes that are no
  // picture and no bitmap leave the wizard just as much without them.)
  static char junk[4] = {'n', 'o', 'n', 'e'};
  int dropped = 0;
  for (const Art& a : art)
    for (WORD language : a.languages) dropped += UpdateResourceW(update, a.type, a.name, language, junk, 4) ? 1 : 0;
  if (!EndUpdateResourceW(update, FALSE)) return 1;
  printf("dropped=%d\n", dropped);
  return dropped == static_cast<int>(art.size()) ? 0 : 1;
}

BOOL CALLBACK CountWindow(HWND, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string cmd = argv[1];
  auto arg = [&](int i) { return i < argc ? std::string(argv[i]) : std::string(); };
  auto num = [&](int i) { return i < argc ? std::atoi(argv[i]) : 0; };

  if (cmd == "run") {
    std::wstring line = L"\"" + Widen(argv[2]) + L"\"";
    if (argc > 3) line += L" " + Widen(argv[3]);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      printf("exit=start-failed\n");
      return 1;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    printf("exit=%lu\n", static_cast<unsigned long>(code));
    return 0;
  }
  if (cmd == "firstpaint") {
    // Start-up to the first painted window: until the background picture
    // shows at (5, 200) of the window (Xvfb's root is black behind it).
    std::wstring line = L"\"" + Widen(argv[2]) + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    const ULONGLONG t0 = GetTickCount64();
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 1;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    HDC screen = GetDC(nullptr);
    for (ULONGLONG t = 0; t < 20000; t = GetTickCount64() - t0) {
      HWND w = Wizard();
      RECT r;
      if (w && IsWindowVisible(w) && GetWindowRect(w, &r)) {
        const COLORREF c = GetPixel(screen, r.left + 5, r.top + 200);
        if (GetRValue(c) > 20 && GetRValue(c) < 60 && GetBValue(c) > GetRValue(c)) {
          printf("firstpaint_ms=%llu\n", static_cast<unsigned long long>(t));
          ReleaseDC(nullptr, screen);
          return 0;
        }
      }
      Sleep(2);
    }
    ReleaseDC(nullptr, screen);
    return 1;
  }
  if (cmd == "dropart") return DropArt(Widen(argv[2]));
  if (cmd == "windows") {
    // USER objects of the wizard: its windows, the pages' children included.
    HWND w = Wizard();
    if (w == nullptr) return 1;
    int n = 1;
    EnumChildWindows(w, &CountWindow, reinterpret_cast<LPARAM>(&n));
    printf("%d\n", n);
    return 0;
  }
  if (cmd == "wait" || cmd == "gone") return WaitFor(Widen(argv[2]), num(3), cmd == "wait") ? 0 : 1;
  if (cmd == "close") {
    const std::wstring title = Widen(argv[2]);
    for (int i = 0; i < 8; ++i) {
      HWND w = FindWindowW(nullptr, title.c_str());
      if (!w) break;
      SendMessageTimeoutW(w, WM_CLOSE, 0, 0, SMTO_NORMAL, 5000, nullptr);
    }
    return WaitFor(title, num(3), false) ? 0 : 1;
  }
  if (cmd == "rect") {
    RECT r;
    if (!Wizard() || !GetWindowRect(Wizard(), &r)) return 1;
    printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return 0;
  }
  if (cmd == "page") {
    HWND page = VisiblePage();
    if (page == nullptr) {
      printf("none\n");
      return 1;
    }
    printf("%s", Narrow(Text(page)).c_str());
    std::string ids;
    for (HWND c : Children(page))
      if (IsButton(c) && IsWindowVisible(c)) ids += (ids.empty() ? " " : ",") + std::to_string(GetDlgCtrlID(c));
    printf("%s\n", ids.c_str());
    return 0;
  }
  if (cmd == "click") return Click(num(2), arg(3));
  if (cmd == "release") {
    HWND page = Page(Widen(argv[2]));
    return page && PostMessageW(page, WM_LBUTTONUP, 0, MAKELPARAM(num(3), num(4))) ? 0 : 1;
  }
  if (cmd == "command") return PostMessageW(Wizard(), WM_COMMAND, static_cast<WPARAM>(num(2)), 0) ? 0 : 1;
  if (cmd == "post")
    return PostMessageW(Wizard(), static_cast<UINT>(num(2)), static_cast<WPARAM>(num(3)), 0) ? 0 : 1;
  if (cmd == "copydata") {
    std::string text = arg(2);
    const size_t bytes = argc > 3 ? static_cast<size_t>(num(3)) : text.size() + 1;
    std::vector<char> data(text.begin(), text.end());
    data.push_back('\0');
    data.resize(std::max(bytes, data.size()), 'X');
    COPYDATASTRUCT cds = {1, static_cast<DWORD>(bytes), data.data()};
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(Wizard(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG, 5000, &answer))
      return 1;
    printf("answer=%lu\n", static_cast<unsigned long>(answer));
    return 0;
  }
  if (cmd == "key") {
    const WPARAM vk = arg(2) == "esc" ? VK_ESCAPE : VK_RETURN;
    PostMessageW(Wizard(), WM_KEYDOWN, vk, 1);
    PostMessageW(Wizard(), WM_KEYUP, vk, 0xC0000001);
    return 0;
  }
  if (cmd == "box") {
    const std::wstring text = Widen(argv[2]);
    for (int t = 0; t <= num(4); t += 50) {
      if (HWND box = FindBox(text)) {
        Sleep(100);  // as a user would read it first
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(num(3), BN_CLICKED), 0);
        printf("answered\n");
        return 0;
      }
      Sleep(50);
    }
    printf("no box with that text; boxes now:\n");
    ListBoxes();
    return 1;
  }
  if (cmd == "answerany") {
    for (int t = 0; t <= num(2); t += 50) {
      if (HWND box = FindBox(L"")) {
        std::wstring text;
        for (HWND c : Children(box))
          if (!IsButton(c) && Text(c).size() > text.size()) text = Text(c);
        if (text.empty()) {  // still being made
          Sleep(50);
          continue;
        }
        Sleep(100);
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(argc > 3 ? num(3) : IDOK, BN_CLICKED), 0);
        printf("%s\n", Narrow(text).c_str());
        return 0;
      }
      Sleep(50);
    }
    return 1;
  }
  if (cmd == "nobox") {
    for (int t = 0; t <= num(2); t += 50) {
      if (FindBox(L"")) {
        printf("a box showed up:\n");
        ListBoxes();
        return 1;
      }
      Sleep(50);
    }
    return 0;
  }
  if (cmd == "ostype") {
    HWND dialog = nullptr;
    for (int t = 0; t <= 10000 && !dialog; t += 50, Sleep(50)) dialog = FindBox(L"Select your Windows OS type");
    if (dialog == nullptr) {
      printf("no OsTypeDialog\n");
      return 1;
    }
    const bool default32 = SendDlgItemMessageW(dialog, 1003, BM_GETCHECK, 0, 0) == BST_CHECKED;
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    PostMessageW(dialog, WM_KEYDOWN, VK_ESCAPE, 1);
    Sleep(500);
    const bool stays = IsWindow(dialog) && IsWindowVisible(dialog);
    printf("default32=%d stays=%d\n", default32, stays);
    const int radio = arg(2) == "64" ? 1004 : 1003;
    PostMessageW(GetDlgItem(dialog, radio), BM_CLICK, 0, 0);
    Sleep(200);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return default32 && stays ? 0 : 1;
  }
  if (cmd == "combo" || cmd == "select" || cmd == "pick" || cmd == "dropped") {
    HWND page = Page(Widen(argv[2]));
    HWND combo = nullptr;
    if (page)
      for (HWND c : Children(page)) {
        wchar_t cls[64] = {};
        GetClassNameW(c, cls, 64);
        if (_wcsicmp(cls, L"ComboBox") == 0) combo = c;
      }
    if (combo == nullptr) return 1;
    if (cmd == "select") return SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(num(3)), 0) == num(3) ? 0 : 1;
    if (cmd == "dropped") {
      // The room the box keeps for its opened list, and the list as a click
      // on the arrow opens it (the wizard brought to the front first).
      RECT room = {};
      SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&room));
      SetForegroundWindow(Wizard());
      SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
      Sleep(300);
      const bool opened = SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0;
      // The opened list: a visible top-level "ComboLBox" of the wizard's thread.
      DroppedList find = {GetWindowThreadProcessId(combo, nullptr), {}};
      EnumWindows(FindDroppedList, reinterpret_cast<LPARAM>(&find));
      const RECT list = find.rect;
      SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
      const long item = static_cast<long>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
      const long field = static_cast<long>(SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
      const long roomList = (room.bottom - room.top) - field;
      const long shown = list.bottom - list.top;
      printf("rows=%ld item=%ld room=%ld opened=%d list=%ld\n", item > 0 ? (opened ? shown : roomList) / item : 0, item,
             static_cast<long>(room.bottom - room.top), opened ? 1 : 0, shown);
      return 0;
    }
    if (cmd == "pick") {
      if (SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(num(3)), 0) != num(3)) return 1;
      SendMessageW(page, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
      return 0;
    }
    const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    std::string items;
    for (LRESULT i = 0; i < n; ++i) {
      wchar_t buf[300] = {};
      if (SendMessageW(combo, CB_GETLBTEXTLEN, i, 0) < 299) SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf));
      items += (i ? "|" : "") + Narrow(buf);
    }
    printf("%s sel=%ld\n", items.c_str(), static_cast<long>(SendMessageW(combo, CB_GETCURSEL, 0, 0)));
    return 0;
  }
  if (cmd == "regwatch") {
    const std::wstring name = Widen(argv[2]);
    const DWORD start = GetTickCount();
    bool had = false;
    DWORD last = 0;
    while (GetTickCount() - start < static_cast<DWORD>(num(3))) {
      DWORD v = 0;
      if (ReadValue(name, v) && (!had || v != last)) {
        printf("t=%lu value=%lu\n", static_cast<unsigned long>(GetTickCount() - start), static_cast<unsigned long>(v));
        fflush(stdout);
        had = true;
        last = v;
      }
      Sleep(20);
    }
    return 0;
  }
  printf("unknown command %s\n", cmd.c_str());
  return 2;
}

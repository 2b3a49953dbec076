// box_reader.exe CAPTION [TIMEOUT_MS [--peek | --press ID TEXT]]: waits for a
// top-level window with that caption (a message box), prints the texts of its
// controls (UTF-8, one line each), then presses its first button (not with
// --peek: the box stays up), and ends with 0; ends with 1 when no such window
// came up in time (default 20000 ms). --press waits (within the time) for the
// window's button ID to be enabled and to read TEXT (without its '&'), and
// presses that one: the pages of a setup program, one after the other (its
// window is found by the start of its caption, which names the page after it,
// and by having that button; CAPTION may list several starts separated by '|');
// with a last word --peek it waits for that button and prints, but presses nothing.
// TEXT may name several labels separated by '|' (a page in either language),
// or be "*" for any (a box whose buttons the system labels).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
  return s;
}

HWND g_button = nullptr;

struct CaptionSearch {
  std::wstring prefixes;  // '|'-separated
  int button;             // the window must have this button
  HWND found;
};

BOOL CALLBACK FindByPrefix(HWND w, LPARAM param) {
  auto* search = reinterpret_cast<CaptionSearch*>(param);
  wchar_t text[256] = {};
  GetWindowTextW(w, text, 256);
  const std::wstring caption = text;
  bool match = false;
  for (size_t at = 0; !match;) {
    const size_t bar = search->prefixes.find(L'|', at);
    const std::wstring prefix = search->prefixes.substr(at, bar == std::wstring::npos ? std::wstring::npos : bar - at);
    match = caption.compare(0, prefix.size(), prefix) == 0;
    if (bar == std::wstring::npos) break;
    at = bar + 1;
  }
  if (!match || !GetDlgItem(w, search->button)) return TRUE;
  search->found = w;
  return FALSE;
}

// With a button: the first window whose caption starts with one of the
// prefixes and that has that button (another program's window of a like
// caption is passed over).
HWND FindWindowFor(const wchar_t* caption, int button) {
  if (button == 0) return FindWindowW(nullptr, caption);
  CaptionSearch search = {caption, button, nullptr};
  EnumWindows(FindByPrefix, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CALLBACK PrintChild(HWND child, LPARAM) {
  wchar_t cls[64] = {};
  GetClassNameW(child, cls, 64);
  int n = GetWindowTextLengthW(child);
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  GetWindowTextW(child, &text[0], n + 1);
  text.resize(static_cast<size_t>(n));
  if (_wcsicmp(cls, L"Button") == 0 && !g_button) g_button = child;
  if (!text.empty()) std::printf("%s\n", Utf8(text).c_str());
  return TRUE;
}

// True when text is one of the '|'-separated labels ("*": any label).
bool OneOf(const std::wstring& text, const std::wstring& labels) {
  if (labels == L"*") return true;
  size_t at = 0;
  for (;;) {
    const size_t bar = labels.find(L'|', at);
    if (labels.compare(at, bar == std::wstring::npos ? std::wstring::npos : bar - at, text) == 0) return true;
    if (bar == std::wstring::npos) return false;
    at = bar + 1;
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  DWORD timeout = argc > 2 ? static_cast<DWORD>(_wtoi(argv[2])) : 20000;
  DWORD start = GetTickCount();
  const bool press = argc > 5 && wcscmp(argv[3], L"--press") == 0;
  HWND box = nullptr;
  while (!(box = FindWindowFor(argv[1], press ? _wtoi(argv[4]) : 0)) && GetTickCount() - start < timeout) Sleep(50);
  if (!box) return 1;
  if (press) {
    const int id = _wtoi(argv[4]);
    for (;;) {
      HWND button = GetDlgItem(box, id);
      wchar_t text[128] = {};
      if (button) GetWindowTextW(button, text, 128);
      std::wstring plain;
      for (const wchar_t* c = text; *c; ++c)
        if (*c != L'&') plain += *c;
      if (button && IsWindowEnabled(button) && OneOf(plain, argv[5])) {
        Sleep(200);
        EnumChildWindows(box, PrintChild, 0);
        std::fflush(stdout);
        if (argc > 6 && wcscmp(argv[6], L"--peek") == 0) return 0;
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        return 0;
      }
      if (GetTickCount() - start >= timeout || !IsWindow(box)) return 1;
      Sleep(50);
    }
  }
  Sleep(200);  // let it finish drawing its controls
  EnumChildWindows(box, PrintChild, 0);
  std::fflush(stdout);
  if (argc > 3 && wcscmp(argv[3], L"--peek") == 0) return 0;
  if (g_button) SendMessageW(g_button, BM_CLICK, 0, 0);
  else PostMessageW(box, WM_COMMAND, IDOK, 0);
  return 0;
}

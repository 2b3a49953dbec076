// A measuring aid, not a test: the settings sheet's dialogs (the program's
// own resources, manifest included) created and destroyed in a loop with
// plain dialog procedures and none of the program's code, printing the
// process's private memory every 50 cycles. Beside the figures of
// app.sheet_win it tells a growth of Wine's own controls and heaps from one
// of ours. Options: "hook" also sets and removes a low-level keyboard hook
// each cycle, "tooltip" also creates and destroys a tooltip window, a dialog
// number (132, 133, 134) makes only that page beside the sheet's frame, and
// "edits" only the Button page's four read-only edit fields.
//   wine sheet_templates_probe.exe [cycles] [hook] [tooltip] [edits] [page]
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "app/core/resource_ids.h"

namespace {

INT_PTR CALLBACK Plain(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

LRESULT CALLBACK PassOn(int code, WPARAM wp, LPARAM lp) { return CallNextHookEx(nullptr, code, wp, lp); }

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// A picture control's bitmap is its creator's to free.
BOOL CALLBACK FreePicture(HWND h, LPARAM) {
  wchar_t cls[16] = {0};
  GetClassNameW(h, cls, 16);
  if (lstrcmpiW(cls, L"Static") == 0 && (GetWindowLongW(h, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP)
    if (HGDIOBJ old = reinterpret_cast<HGDIOBJ>(SendMessageW(h, STM_SETIMAGE, IMAGE_BITMAP, 0)))
      DeleteObject(old);
  return TRUE;
}

size_t PrivateKiB() {
  PROCESS_MEMORY_COUNTERS m{};
  K32GetProcessMemoryInfo(GetCurrentProcess(), &m, sizeof m);
  return static_cast<size_t>(m.PagefileUsage / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 300;
  bool hook = false, tooltip = false, edits = false;
  int only = 0;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "hook") == 0) hook = true;
    else if (std::strcmp(argv[i], "tooltip") == 0) tooltip = true;
    else if (std::strcmp(argv[i], "edits") == 0) edits = true, only = -1;
    else only = std::atoi(argv[i]);
  }
  INITCOMMONCONTROLSEX icc{sizeof icc, 0xFF};
  InitCommonControlsEx(&icc);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  for (int i = 1; i <= cycles; ++i) {
    HWND sheet = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_MAIN_SHEET), nullptr, Plain, 0);
    if (!sheet) {
      std::printf("the sheet's dialog could not be made (error %lu)\n", GetLastError());
      return 1;
    }
    for (int page : {IDD_SETUP_GENERAL, IDD_SETUP_HAPTIC, IDD_SETUP_BUTTON})
      if (!only || only == page) ShowWindow(CreateDialogParamW(instance, MAKEINTRESOURCEW(page), sheet, Plain, 0), SW_SHOW);
    for (int e = 0; edits && e < 4; ++e)
      CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"Click and assign key.",
                      WS_CHILD | WS_VISIBLE | ES_READONLY | ES_CENTER | ES_AUTOHSCROLL, 10, 10 + 30 * e, 160,
                      22, sheet, nullptr, instance, nullptr);
    HHOOK h = hook ? SetWindowsHookExW(WH_KEYBOARD_LL, PassOn, instance, 0) : nullptr;
    HWND tip = tooltip ? CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                         sheet, nullptr, instance, nullptr)
                       : nullptr;
    ShowWindow(sheet, SW_SHOW);
    UpdateWindow(sheet);
    Pump();
    if (tip) DestroyWindow(tip);
    if (h) UnhookWindowsHookEx(h);
    EnumChildWindows(sheet, FreePicture, 0);
    DestroyWindow(sheet);
    Pump();
    if (i % 50 == 0) std::printf("[cycle] %d %zu KiB\n", i, PrivateKiB());
    std::fflush(stdout);
  }
  return 0;
}

// A stand-in for the setup wizard's window: a top-level window titled
// "VelmoraInstaller" that writes every device-list WM_COPYDATA and every
// start result (message 3025) it receives to a log file, one line each.
//   installer_fixture.exe LOGFILE [SECONDS]   (ends on WM_CLOSE or after SECONDS, default 60)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "contracts/messages.h"
#include "contracts/names.h"

namespace {

FILE* g_log = nullptr;

void Line(const std::string& s) {
  std::fprintf(g_log, "%s\n", s.c_str());
  std::fflush(g_log);
}

LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COPYDATA: {
      const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      const char* data = static_cast<const char*>(cds->lpData);
      const bool zero = cds->cbData > 0 && data[cds->cbData - 1] == '\0';
      std::string text = cds->cbData ? std::string(data, cds->cbData - (zero ? 1 : 0)) : std::string();
      char head[96];
      std::snprintf(head, sizeof head, "COPYDATA dwData=%lu cbData=%lu zero=%d sender=%d text=",
                    static_cast<unsigned long>(cds->dwData), static_cast<unsigned long>(cds->cbData), zero ? 1 : 0,
                    wp != 0 ? 1 : 0);
      Line(head + text);
      return TRUE;
    }
    case velmora::contracts::kWmKsTestResult: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%u wParam=%lu lParam=%ld", velmora::contracts::kWmKsTestResult,
                    static_cast<unsigned long>(wp), static_cast<long>(lp));
      Line(buf);
      return 0;
    }
    case WM_TIMER:
      DestroyWindow(w);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(w, msg, wp, lp);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: installer_fixture LOGFILE [SECONDS]\n");
    return 2;
  }
  g_log = std::fopen(argv[1], "wb");  // plain line feeds for the scripts
  if (!g_log) return 3;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "VelmoraInstallerFixture";
  RegisterClassA(&wc);
  HWND w = CreateWindowA(wc.lpszClassName, velmora::contracts::kInstallerTitleA, WS_OVERLAPPED | WS_CAPTION, 700, 20, 240, 80, nullptr,
                         nullptr, wc.hInstance, nullptr);
  if (!w) return 4;
  ShowWindow(w, SW_SHOWNOACTIVATE);
  SetTimer(w, 1, static_cast<UINT>(seconds) * 1000u, nullptr);
  Line("ready");
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  Line("closed");
  std::fclose(g_log);
  return 0;
}

// hapcore-host.exe: loads the real hapcore.dll and drives it the way the
// control application does at start-up, for the demo and end-to-end runs.
//
//   HC_Init(mode); HC_SetDelay(ms); HC_SetVibStage(stage); HC_SetVibMode(mode);
//   HC_SetAudioCapture(capture); ... run ...; HC_End()
//
// Every step is printed on stdout with the host's wall clock in Unix
// milliseconds (the clock of the repeater fixture and the Linux tools), e.g.
//   t=1798074720021.383 host event=init result=1 ms=1012
// so a script can tell when the engine is listening and when it has ended.
#include <windows.h>

#include "testing/wall_clock_win.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/hapcore.h"
#include "tools/hapcore-host/host_options.h"

namespace {

const wchar_t kHostTitle[] = L"Velmora hapcore-host";

HANDLE g_stopEvent = nullptr;
// What told the host to stop; set once, before the event.
const char* volatile g_stopReason = "told";

void StopBecause(const char* why) {
  if (WaitForSingleObject(g_stopEvent, 0) != WAIT_OBJECT_0) g_stopReason = why;
  SetEvent(g_stopEvent);
}

using velmora::testing::WallClockMs;

void Say(const std::string& what) {
  std::printf("t=%s host %s\n", WallClockMs().c_str(), what.c_str());
  std::fflush(stdout);
}

std::string Utf8(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string s(static_cast<size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, &s[0], n, nullptr, nullptr);
  return s;
}

std::wstring Wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  if (n <= 1) return {};
  std::wstring w(static_cast<size_t>(n - 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], n);
  return w;
}

DWORD WINAPI StdinWatcher(LPVOID) {
  char line[256];
  while (std::fgets(line, sizeof line, stdin)) {
    if (std::string(line).rfind("quit", 0) == 0) break;
  }
  StopBecause("stdin");
  return 0;
}

LRESULT CALLBACK HostWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) {
    StopBecause("WM_CLOSE");
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

BOOL WINAPI ConsoleStop(DWORD) {
  StopBecause("console");
  return TRUE;  // HC_End still runs on the main thread
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));
  velmora::host::HostOptions o;
  std::string error;
  if (!velmora::host::ParseHostOptions(args, o, error)) {
    std::fprintf(stderr, "hapcore-host: %s\n%s", error.c_str(), velmora::host::HostUsage());
    return 2;
  }
  if (o.help) {
    std::fputs(velmora::host::HostUsage(), stdout);
    return 0;
  }

  g_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(ConsoleStop, TRUE);

  // A hidden window so that a test can stop the host with WM_CLOSE by title.
  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSW wc = {};
  wc.lpfnWndProc = HostWndProc;
  wc.hInstance = inst;
  wc.lpszClassName = L"VelmoraHapcoreHost";
  RegisterClassW(&wc);
  CreateWindowExW(0, wc.lpszClassName, kHostTitle, WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                  inst, nullptr);

  const char* sim = std::getenv("VELMORA_MOUSE_SIM");
  Say(std::string("event=load mouse_sim=") + (sim ? sim : "(none)"));

  DWORD t0 = GetTickCount();
  bool repeater = HC_Init(o.outputMode);
  Say("event=init mode=" + std::to_string(o.outputMode) + " result=" + (repeater ? "1" : "0") +
      " ms=" + std::to_string(GetTickCount() - t0));
  HC_SetDelay(o.delayMs);
  HC_SetVibStage(o.stage);
  HC_SetVibMode(o.vibMode);
  HC_SetAudioCapture(o.capture);
  Say("event=settings delay=" + std::to_string(HC_GetDelay()) +
      " stage=" + std::to_string(HC_GetVibStage()) + " vibmode=" + std::to_string(HC_GetVibMode()) +
      " capture=" + std::to_string(o.capture));

  if (o.stdinStop) CreateThread(nullptr, 0, StdinWatcher, nullptr, 0, nullptr);
  std::wstring stopFile = Wide(o.stopFile);
  const ULONGLONG deadline =
      o.durationS > 0 ? GetTickCount64() + static_cast<ULONGLONG>(o.durationS * 1000.0) : 0;
  std::string why = "duration";
  for (;;) {
    if (deadline && GetTickCount64() >= deadline) break;
    if (!stopFile.empty() && GetFileAttributesW(stopFile.c_str()) != INVALID_FILE_ATTRIBUTES) {
      why = "stop-file";
      break;
    }
    DWORD r = MsgWaitForMultipleObjects(1, &g_stopEvent, FALSE, 50, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) {
      why = g_stopReason;
      break;
    }
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  Say("event=stopping why=" + why);
  t0 = GetTickCount();
  HC_End();
  Say("event=end ms=" + std::to_string(GetTickCount() - t0));
  return 0;
}

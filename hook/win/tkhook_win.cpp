// TKHook.dll: desktop hooks for the tray application.
//
// The hooks are out-of-context WinEvent hooks (SetWinEventHook with
// WINEVENT_OUTOFCONTEXT). They need no code injected into other programs,
// so one library serves 32- and 64-bit programs alike and a crashing hook
// cannot take another program down. Out-of-context events are delivered to
// the thread that installed them, so the library runs one thread of its own
// with a message loop; every decision and every report is made there.
//
//   window shown / hidden / destroyed      EVENT_OBJECT_SHOW, _HIDE, _DESTROY
//   maximised or minimised                 EVENT_SYSTEM_MINIMIZESTART,
//                                          EVENT_OBJECT_LOCATIONCHANGE
//   cursor shape changed or pointer moved  EVENT_OBJECT_NAMECHANGE /
//                                          _LOCATIONCHANGE on OBJID_CURSOR -> 1226
//   menu item or button chosen             EVENT_OBJECT_INVOKED -> 1225
//
// Window events vibrate the mouse through the library's own MouseDevice.
//
// Some platforms (Wine among them) deliver only a part of these events to
// out-of-context hooks. At start the library checks that the destruction of
// a hidden window of its own is reported; when it is not, it also sweeps the
// top-level windows and the cursor every 100 ms and feeds what changed to the
// same decisions. Where the events arrive, nothing polls.
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "contracts/messages.h"
#include "hook/win/tkhook.h"
#include "hook/window_events.h"
#include "mouse/report.h"
#include "mouse/win/mouse_win.h"

using velmora::hook::HookData;
using velmora::hook::WindowEventFilter;
using velmora::hook::WindowFacts;

namespace {

using velmora::contracts::kMsgMenuButton;
using velmora::contracts::kMsgCursor;
constexpr UINT kSweepMs = 100;
// Thread timers (no window): the system picks their ids.
UINT_PTR g_trailingTimer = 0;
UINT_PTR g_sweepTimer = 0;

// The last SetHMData values stay in force across ReleaseHMHook/InitHMHook.
std::mutex g_dataLock;
HookData g_data;

HookData CurrentData() {
  std::lock_guard<std::mutex> lock(g_dataLock);
  return g_data;
}

// Calls of the three exports come from the application's thread; one lock
// keeps an install and a release from crossing.
std::mutex g_lifeLock;
HANDLE g_thread = nullptr;
DWORD g_threadId = 0;
std::atomic<HWND> g_target{nullptr};

// Hook thread only.
WindowEventFilter* g_filter = nullptr;
velmora::hook::CursorPostThrottle g_cursorThrottle;
velmora::mouse::MouseDevice* g_mouse = nullptr;
HWND g_probe = nullptr;
bool g_probeDestroySeen = false;

WindowFacts FactsOf(HWND w) {
  WindowFacts f;
  wchar_t cls[64] = {0};
  GetClassNameW(w, cls, 64);
  f.className = cls;
  const LONG style = GetWindowLongW(w, GWL_STYLE);
  const LONG ex = GetWindowLongW(w, GWL_EXSTYLE);
  f.child = (style & WS_CHILD) != 0;
  f.visible = IsWindowVisible(w) != FALSE;
  f.caption = (style & WS_CAPTION) == WS_CAPTION;
  f.toolWindow = (ex & WS_EX_TOOLWINDOW) != 0;
  f.appWindow = (ex & WS_EX_APPWINDOW) != 0;
  f.iconic = IsIconic(w) != FALSE;
  f.zoomed = IsZoomed(w) != FALSE;
  RECT r{};
  GetWindowRect(w, &r);
  f.width = r.right - r.left;
  f.height = r.bottom - r.top;
  return f;
}

void Vibrate(int type) {
  if (type == WindowEventFilter::kNone || !g_mouse) return;
  g_mouse->SendCommand(velmora::mouse::ReportVibrate, static_cast<uint8_t>(type), 0, 0);
}

void PostCursorMessage() {
  if (HWND t = g_target.load()) PostMessageW(t, kMsgCursor, 0, 0);
}

void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG idObject, LONG idChild,
                         DWORD, DWORD) {
  const uint32_t now = GetTickCount();
  if (idObject == OBJID_CURSOR) {
    if (event == EVENT_OBJECT_NAMECHANGE || event == EVENT_OBJECT_SHOW) {
      g_cursorThrottle.Arrive(now);  // a shape change is always worth a look
      PostCursorMessage();
    } else if (event == EVENT_OBJECT_LOCATIONCHANGE) {
      if (g_cursorThrottle.Arrive(now))
        PostCursorMessage();
      else
        if (!g_trailingTimer)
          g_trailingTimer = SetTimer(nullptr, 0, velmora::hook::CursorPostThrottle::kGapMs, nullptr);
    }
    return;
  }
  if (event == EVENT_OBJECT_INVOKED) {
    POINT p{};
    GetCursorPos(&p);
    if (HWND t = g_target.load())
      PostMessageW(t, kMsgMenuButton, 0, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
    return;
  }
  if (event == EVENT_OBJECT_DESTROY && hwnd && hwnd == g_probe) {
    g_probeDestroySeen = true;
    return;
  }
  // Window events: the window itself, never its parts.
  if (idObject != OBJID_WINDOW || idChild != CHILDID_SELF || !hwnd || !g_filter) return;
  const uintptr_t key = reinterpret_cast<uintptr_t>(hwnd);
  const HookData d = CurrentData();
  switch (event) {
    case EVENT_OBJECT_SHOW:
      Vibrate(g_filter->OnShown(key, FactsOf(hwnd), d, now));
      break;
    case EVENT_OBJECT_HIDE:
      g_filter->OnHidden(key);
      break;
    case EVENT_OBJECT_DESTROY:
      Vibrate(g_filter->OnDestroyed(key, d, now));
      break;
    case EVENT_SYSTEM_MINIMIZESTART:
      Vibrate(g_filter->OnMinimizeStart(key, d, now));
      break;
    case EVENT_OBJECT_LOCATIONCHANGE:
      // Fires for every move of every window: look only at followed ones.
      if (g_filter->Follows(key) && IsWindow(hwnd))
        Vibrate(g_filter->OnLocationChanged(key, FactsOf(hwnd), d, now));
      break;
  }
}

BOOL CALLBACK AdoptWindow(HWND w, LPARAM) {
  g_filter->Adopt(reinterpret_cast<uintptr_t>(w), FactsOf(w));
  return TRUE;
}

// ---- sweep, where the platform does not report window events -------------

struct SweepState {
  std::unordered_map<uintptr_t, WindowFacts> last;  // real windows seen visible
  std::unordered_map<uintptr_t, WindowFacts> now;
  HCURSOR cursor = nullptr;
};
SweepState* g_sweep = nullptr;

BOOL CALLBACK SweepCollect(HWND w, LPARAM) {
  WindowFacts f = FactsOf(w);
  if (velmora::hook::IsRealTopLevelWindow(f) || g_sweep->last.count(reinterpret_cast<uintptr_t>(w)))
    g_sweep->now[reinterpret_cast<uintptr_t>(w)] = f;
  return TRUE;
}

void Sweep(bool report) {
  const uint32_t tick = GetTickCount();
  const HookData d = CurrentData();
  g_sweep->now.clear();
  EnumWindows(SweepCollect, 0);
  for (auto& [key, f] : g_sweep->now) {
    auto old = g_sweep->last.find(key);
    const bool wasVisible = old != g_sweep->last.end() && old->second.visible;
    if (!report) continue;
    if (f.visible && !wasVisible)
      Vibrate(g_filter->OnShown(key, f, d, tick));
    else if (!f.visible && wasVisible)
      g_filter->OnHidden(key);
    else if (f.visible)
      Vibrate(g_filter->OnLocationChanged(key, f, d, tick));
  }
  for (auto& [key, f] : g_sweep->last)
    if (!g_sweep->now.count(key) && !IsWindow(reinterpret_cast<HWND>(key)) && report)
      Vibrate(g_filter->OnDestroyed(key, d, tick));
  g_sweep->last.swap(g_sweep->now);
  // Keep only what is still a window.
  for (auto it = g_sweep->last.begin(); it != g_sweep->last.end();)
    it = IsWindow(reinterpret_cast<HWND>(it->first)) ? std::next(it) : g_sweep->last.erase(it);

  CURSORINFO ci{};
  ci.cbSize = sizeof ci;
  HCURSOR c = GetCursorInfo(&ci) ? ci.hCursor : nullptr;
  if (c != g_sweep->cursor) {
    g_sweep->cursor = c;
    if (report) PostCursorMessage();
  }
}

// Whether out-of-context events reach us: destroy a hidden window of our own
// and see if its destruction is reported.
bool PlatformReportsWindowEvents() {
  g_probeDestroySeen = false;
  g_probe = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                            nullptr, nullptr);
  if (!g_probe) return true;
  DestroyWindow(g_probe);
  const DWORD end = GetTickCount() + 200;
  MSG msg;
  while (!g_probeDestroySeen && static_cast<int>(GetTickCount() - end) < 0) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  g_probe = nullptr;
  return g_probeDestroySeen;
}

struct StartInfo {
  HANDLE ready;
};

DWORD WINAPI HookThread(LPVOID param) {
  auto* start = static_cast<StartInfo*>(param);
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue
  std::unique_ptr<velmora::mouse::MouseDevice> mouse = velmora::mouse::CreateSystemMouseDevice();
  WindowEventFilter filter;
  g_mouse = mouse.get();
  g_filter = &filter;
  EnumWindows(AdoptWindow, 0);

  const DWORD flags = WINEVENT_OUTOFCONTEXT;
  const struct { DWORD from, to; } ranges[] = {
      {EVENT_SYSTEM_MINIMIZESTART, EVENT_SYSTEM_MINIMIZESTART},
      {EVENT_OBJECT_DESTROY, EVENT_OBJECT_HIDE},
      {EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_NAMECHANGE},
      {EVENT_OBJECT_INVOKED, EVENT_OBJECT_INVOKED},
  };
  HWINEVENTHOOK hooks[4] = {};
  for (int i = 0; i < 4; ++i)
    hooks[i] = SetWinEventHook(ranges[i].from, ranges[i].to, nullptr, OnWinEvent, 0, 0, flags);
  SweepState sweep;
  if (!PlatformReportsWindowEvents()) {
    g_sweep = &sweep;
    Sweep(false);  // what is on screen now is followed, not reported
    g_sweepTimer = SetTimer(nullptr, 0, kSweepMs, nullptr);
  }
  SetEvent(start->ready);  // hooks are live; InitHMHook may return

  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == nullptr) {
      if (g_sweepTimer && msg.wParam == g_sweepTimer) {
        if (g_sweep) Sweep(true);
      } else if (g_trailingTimer && msg.wParam == g_trailingTimer) {
        if (g_cursorThrottle.TrailingDue(GetTickCount())) PostCursorMessage();
        if (!g_cursorThrottle.Pending()) {
          KillTimer(nullptr, g_trailingTimer);
          g_trailingTimer = 0;
        }
      }
      continue;
    }
    DispatchMessageW(&msg);
  }
  for (HWINEVENTHOOK h : hooks)
    if (h) UnhookWinEvent(h);
  if (g_sweepTimer) KillTimer(nullptr, g_sweepTimer);
  if (g_trailingTimer) KillTimer(nullptr, g_trailingTimer);
  g_sweepTimer = g_trailingTimer = 0;
  g_sweep = nullptr;
  g_filter = nullptr;
  g_mouse = nullptr;
  return 0;
}

void StopThread() {
  if (!g_thread) return;
  PostThreadMessageW(g_threadId, WM_QUIT, 0, 0);
  WaitForSingleObject(g_thread, 10000);
  CloseHandle(g_thread);
  g_thread = nullptr;
  g_threadId = 0;
}

}  // namespace

extern "C" {

TKHOOK_API int __cdecl InitHMHook(HWND window) {
  std::lock_guard<std::mutex> lock(g_lifeLock);
  StopThread();  // a second install replaces the first
  g_target = window;
  StartInfo start{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  if (!start.ready) return 0;
  g_thread = CreateThread(nullptr, 0, HookThread, &start, 0, &g_threadId);
  if (g_thread) WaitForSingleObject(start.ready, 10000);
  CloseHandle(start.ready);
  return g_thread ? 1 : 0;
}

TKHOOK_API int __cdecl ReleaseHMHook(void) {
  std::lock_guard<std::mutex> lock(g_lifeLock);
  const bool wasInstalled = g_thread != nullptr;
  StopThread();
  g_target = nullptr;
  return wasInstalled ? 1 : 0;
}

TKHOOK_API int __cdecl SetHMData(int master, int enableNewWindow, int enableCloseWindow,
                                 int enableResizeWindow, int typeNewWindow, int typeCloseWindow,
                                 int typeResizeWindow) {
  std::lock_guard<std::mutex> lock(g_dataLock);
  g_data = HookData{master,        enableNewWindow, enableCloseWindow, enableResizeWindow,
                    typeNewWindow, typeCloseWindow, typeResizeWindow};
  return 1;
}

}  // extern "C"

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
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "app/win/tkhook.h"
#include "hook/window_events.h"
#include "mouse/report.h"
#include "mouse/win/mouse_win.h"

using velmora::hook::HookData;
using velmora::hook::WindowEventFilter;
using velmora::hook::WindowFacts;

namespace {

constexpr UINT kMsgMenuButton = WM_USER + 201;  // 1225
constexpr UINT kMsgCursor = WM_USER + 202;      // 1226
constexpr UINT_PTR kTrailingCursorTimer = 1;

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
velmora::MouseDevice* g_mouse = nullptr;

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
  g_mouse->SendCommand(velmora::ReportVibrate, static_cast<uint8_t>(type & 0xFF), 0, 0);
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
        SetTimer(nullptr, kTrailingCursorTimer, velmora::hook::CursorPostThrottle::kGapMs, nullptr);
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
      if (IsWindow(hwnd)) Vibrate(g_filter->OnLocationChanged(key, FactsOf(hwnd), d, now));
      break;
  }
}

BOOL CALLBACK AdoptWindow(HWND w, LPARAM) {
  g_filter->Adopt(reinterpret_cast<uintptr_t>(w), FactsOf(w));
  return TRUE;
}

struct StartInfo {
  HANDLE ready;
};

DWORD WINAPI HookThread(LPVOID param) {
  auto* start = static_cast<StartInfo*>(param);
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue
  std::unique_ptr<velmora::MouseDevice> mouse = velmora::CreateSystemMouseDevice();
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
  SetEvent(start->ready);  // hooks are live; InitHMHook may return

  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == nullptr) {
      if (g_cursorThrottle.TrailingDue(GetTickCount())) PostCursorMessage();
      if (!g_cursorThrottle.Pending()) KillTimer(nullptr, msg.wParam);
      continue;
    }
    DispatchMessageW(&msg);
  }
  for (HWINEVENTHOOK h : hooks)
    if (h) UnhookWinEvent(h);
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

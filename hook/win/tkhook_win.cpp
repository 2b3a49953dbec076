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
//
// Each hook thread keeps everything it uses in one HookThreadState on its own
// stack, reached from the callbacks through a thread-local pointer, and
// shares only its HookSession with the exports (hook/core/hook_session.h): a
// thread that outlives an export's wait tears down nothing but its own.
#include <windows.h>

#include <memory>
#include <mutex>

#include "contracts/messages.h"
#include "hook/core/hook_session.h"
#include "hook/win/tkhook.h"
#include "hook/core/window_events.h"
#include "mouse/core/report.h"
#include "mouse/win/mouse_win.h"

using velmora::hook::CursorPostThrottle;
using velmora::hook::HookData;
using velmora::hook::HookSession;
using velmora::hook::HookThreads;
using velmora::hook::WindowEventFilter;
using velmora::hook::WindowFacts;
using velmora::hook::WindowSweep;

namespace {

using velmora::contracts::kMsgCursor;
using velmora::contracts::kMsgMenuButton;
constexpr UINT kSweepMs = 100;

// The last SetHMData values stay in force across ReleaseHMHook/InitHMHook.
std::mutex g_dataLock;
HookData g_data;

HookData CurrentData() {
  std::lock_guard<std::mutex> lock(g_dataLock);
  return g_data;
}

// Everything one hook thread uses; it lives on that thread's stack.
struct HookThreadState {
  explicit HookThreadState(std::shared_ptr<HookSession> s) : session(std::move(s)) {}
  std::shared_ptr<HookSession> session;
  std::unique_ptr<velmora::mouse::MouseDevice> mouse;
  WindowEventFilter filter;
  CursorPostThrottle cursorThrottle;
  WindowSweep sweep;
  bool sweeping = false;
  // Thread timers (no window): the system picks their ids.
  UINT_PTR trailingTimer = 0;
  UINT_PTR sweepTimer = 0;
  HWND probe = nullptr;
  bool probeDestroySeen = false;
};
// The callbacks (WinEvents, EnumWindows) run on the thread that installed
// them: this is that thread's state.
thread_local HookThreadState* t_state = nullptr;

// What the style and the other fields say, for any window.
WindowFacts StyleFactsOf(HWND w, LONG style) {
  WindowFacts f;
  wchar_t cls[64] = {0};
  GetClassNameW(w, cls, 64);
  f.className = cls;
  const LONG ex = GetWindowLongW(w, GWL_EXSTYLE);
  f.child = (style & WS_CHILD) != 0;
  f.caption = (style & WS_CAPTION) == WS_CAPTION;
  f.toolWindow = (ex & WS_EX_TOOLWINDOW) != 0;
  f.appWindow = (ex & WS_EX_APPWINDOW) != 0;
  RECT r{};
  GetWindowRect(w, &r);
  f.width = r.right - r.left;
  f.height = r.bottom - r.top;
  return f;
}

WindowFacts FactsOf(HWND w) {
  WindowFacts f = StyleFactsOf(w, GetWindowLongW(w, GWL_STYLE));
  f.visible = IsWindowVisible(w) != FALSE;
  f.iconic = IsIconic(w) != FALSE;
  f.zoomed = IsZoomed(w) != FALSE;
  return f;
}

// A top-level window (no parent) is visible, minimised and maximised exactly
// when its own style says so: three trips to the window server fewer.
WindowFacts TopLevelFactsOf(HWND w, LONG style) {
  WindowFacts f = StyleFactsOf(w, style);
  f.visible = (style & WS_VISIBLE) != 0;
  f.iconic = (style & WS_MINIMIZE) != 0;
  f.zoomed = (style & WS_MAXIMIZE) != 0;
  return f;
}

// A retired thread (one that a newer install or a release took over from)
// vibrates nothing and posts nothing.
void Vibrate(HookThreadState& st, int type) {
  if (type == WindowEventFilter::kNone || !st.mouse || st.session->retired()) return;
  st.mouse->SendCommand(velmora::mouse::ReportVibrate, static_cast<uint8_t>(type), 0, 0);
}

void Post(HookThreadState& st, UINT msg, LPARAM lp) {
  if (uintptr_t t = st.session->target()) PostMessageW(reinterpret_cast<HWND>(t), msg, 0, lp);
}

void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG idObject, LONG idChild,
                         DWORD, DWORD) {
  HookThreadState* st = t_state;
  if (!st) return;
  const uint32_t now = GetTickCount();
  if (idObject == OBJID_CURSOR) {
    if (event == EVENT_OBJECT_NAMECHANGE || event == EVENT_OBJECT_SHOW) {
      st->cursorThrottle.Arrive(now);  // a shape change is always worth a look
      Post(*st, kMsgCursor, 0);
    } else if (event == EVENT_OBJECT_LOCATIONCHANGE) {
      if (st->cursorThrottle.Arrive(now))
        Post(*st, kMsgCursor, 0);
      else if (!st->trailingTimer)
        st->trailingTimer = SetTimer(nullptr, 0, CursorPostThrottle::kGapMs, nullptr);
    }
    return;
  }
  if (event == EVENT_OBJECT_INVOKED) {
    POINT p{};
    GetCursorPos(&p);
    Post(*st, kMsgMenuButton, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
    return;
  }
  if (event == EVENT_OBJECT_DESTROY && hwnd && hwnd == st->probe) {
    st->probeDestroySeen = true;
    return;
  }
  // Window events: the window itself, never its parts.
  if (idObject != OBJID_WINDOW || idChild != CHILDID_SELF || !hwnd) return;
  const uintptr_t key = reinterpret_cast<uintptr_t>(hwnd);
  const HookData d = CurrentData();
  WindowEventFilter& filter = st->filter;
  switch (event) {
    case EVENT_OBJECT_SHOW:
      Vibrate(*st, filter.OnShown(key, FactsOf(hwnd), d, now));
      break;
    case EVENT_OBJECT_HIDE:
      filter.OnHidden(key);
      break;
    case EVENT_OBJECT_DESTROY:
      Vibrate(*st, filter.OnDestroyed(key, d, now));
      break;
    case EVENT_SYSTEM_MINIMIZESTART:
      Vibrate(*st, filter.OnMinimizeStart(key, d, now));
      break;
    case EVENT_OBJECT_LOCATIONCHANGE:
      // Fires for every move of every window: look only at followed ones.
      if (filter.Follows(key) && IsWindow(hwnd))
        Vibrate(*st, filter.OnLocationChanged(key, FactsOf(hwnd), d, now));
      break;
  }
}

BOOL CALLBACK AdoptWindow(HWND w, LPARAM lp) {
  reinterpret_cast<HookThreadState*>(lp)->filter.Adopt(reinterpret_cast<uintptr_t>(w), FactsOf(w));
  return TRUE;
}

// ---- sweep, where the platform does not report window events -------------

struct SweepCollection {
  const WindowSweep* sweep;
  WindowSweep::Snapshot now;
};

BOOL CALLBACK SweepCollect(HWND w, LPARAM lp) {
  auto* c = reinterpret_cast<SweepCollection*>(lp);
  const uintptr_t key = reinterpret_cast<uintptr_t>(w);
  // Each look at another program's window is a trip to the window server:
  // the style first, the rest only for a window that may be wanted.
  const LONG style = GetWindowLongW(w, GWL_STYLE);
  if (!c->sweep->MayBeWanted(key, (style & WS_VISIBLE) != 0)) return TRUE;
  WindowFacts f = TopLevelFactsOf(w, style);
  if (c->sweep->Wanted(key, f)) c->now.emplace(key, std::move(f));
  return TRUE;
}

void Sweep(HookThreadState& st, bool report) {
  const uint32_t tick = GetTickCount();
  SweepCollection c{&st.sweep, {}};
  EnumWindows(SweepCollect, reinterpret_cast<LPARAM>(&c));
  const auto isWindow = [](uintptr_t w) { return IsWindow(reinterpret_cast<HWND>(w)) != FALSE; };
  for (int type : st.sweep.Compare(std::move(c.now), isWindow, report, st.filter, CurrentData(), tick))
    Vibrate(st, type);

  CURSORINFO ci{};
  ci.cbSize = sizeof ci;
  const HCURSOR cursor = GetCursorInfo(&ci) ? ci.hCursor : nullptr;
  if (st.sweep.CursorChanged(reinterpret_cast<uintptr_t>(cursor)) && report)
    Post(st, kMsgCursor, 0);
}

// Whether out-of-context events reach us: destroy a hidden window of our own
// and see if its destruction is reported.
bool PlatformReportsWindowEvents(HookThreadState& st) {
  st.probeDestroySeen = false;
  st.probe = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr,
                             nullptr, nullptr, nullptr);
  if (!st.probe) return true;
  DestroyWindow(st.probe);
  const DWORD end = GetTickCount() + 200;
  MSG msg;
  while (!st.probeDestroySeen && static_cast<int>(GetTickCount() - end) < 0) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  st.probe = nullptr;
  return st.probeDestroySeen;
}

void RunHookThread(HookThreadState& st) {
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue
  // A stop that came before the queue existed could not post its WM_QUIT;
  // the session says so instead (it is retired before the stop posts).
  if (st.session->retired()) return;
  st.mouse = velmora::mouse::CreateSystemMouseDevice();
  EnumWindows(AdoptWindow, reinterpret_cast<LPARAM>(&st));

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
  if (!PlatformReportsWindowEvents(st)) {
    st.sweeping = true;
    Sweep(st, false);  // what is on screen now is followed, not reported
    st.sweepTimer = SetTimer(nullptr, 0, kSweepMs, nullptr);
  }
  st.session->SignalReady();  // hooks are live; InitHMHook may return

  while (!st.session->retired() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == nullptr) {
      if (st.sweepTimer && msg.wParam == st.sweepTimer) {
        if (st.sweeping) Sweep(st, true);
      } else if (st.trailingTimer && msg.wParam == st.trailingTimer) {
        if (st.cursorThrottle.TrailingDue(GetTickCount())) Post(st, kMsgCursor, 0);
        if (!st.cursorThrottle.Pending()) {
          KillTimer(nullptr, st.trailingTimer);
          st.trailingTimer = 0;
        }
      }
      continue;
    }
    DispatchMessageW(&msg);
  }
  for (HWINEVENTHOOK h : hooks)
    if (h) UnhookWinEvent(h);
  if (st.sweepTimer) KillTimer(nullptr, st.sweepTimer);
  if (st.trailingTimer) KillTimer(nullptr, st.trailingTimer);
}

DWORD WINAPI HookThread(LPVOID param) {
  // The thread's share of its session, handed over by Start.
  std::unique_ptr<std::shared_ptr<HookSession>> share(
      static_cast<std::shared_ptr<HookSession>*>(param));
  HookThreadState st(std::move(*share));
  t_state = &st;
  RunHookThread(st);
  t_state = nullptr;
  return 0;
}

// One hook thread at a time; HookThreads serialises the calls.
class WinHookThreads : public HookThreads::Platform {
 public:
  bool Start(std::shared_ptr<HookSession> session) override {
    auto* share = new std::shared_ptr<HookSession>(std::move(session));
    thread_ = CreateThread(nullptr, 0, HookThread, share, 0, &threadId_);
    if (!thread_) {
      delete share;
      return false;
    }
    return true;
  }
  void Stop(std::chrono::milliseconds timeout) override {
    if (!thread_) return;
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_, static_cast<DWORD>(timeout.count()));
    CloseHandle(thread_);  // a thread still running ends on its own
    thread_ = nullptr;
    threadId_ = 0;
  }

 private:
  HANDLE thread_ = nullptr;
  DWORD threadId_ = 0;
};

HookThreads& Threads() {
  static WinHookThreads platform;
  static HookThreads threads(platform);
  return threads;
}

}  // namespace

extern "C" {

TKHOOK_API int __cdecl InitHMHook(HWND window) {
  return Threads().Install(reinterpret_cast<uintptr_t>(window)) ? 1 : 0;
}

TKHOOK_API int __cdecl ReleaseHMHook(void) { return Threads().Release() ? 1 : 0; }

TKHOOK_API int __cdecl SetHMData(int master, int enableNewWindow, int enableCloseWindow,
                                 int enableResizeWindow, int typeNewWindow, int typeCloseWindow,
                                 int typeResizeWindow) {
  std::lock_guard<std::mutex> lock(g_dataLock);
  g_data = HookData{master,        enableNewWindow, enableCloseWindow, enableResizeWindow,
                    typeNewWindow, typeCloseWindow, typeResizeWindow};
  return 1;
}

}  // extern "C"

// window_events.h: which desktop events make the hook library vibrate.
//
// The library watches top-level windows and vibrates the mouse when a real
// window is shown, closed, maximised or minimised, each only while the master
// switch and that event's switch are on, with that event's vibration type.
// "Real" means a visible top-level window with a title bar (or one that asks
// for a taskbar button): tooltips, menus, drop-down lists, child and
// invisible windows never count. A window is followed from the moment it is
// shown, so its close, maximise and minimise are recognised once and only
// once; when many events fire together (a program opening several windows at
// once) one vibration stands for them all.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::hook {

// The seven values of SetHMData, in its order.
struct HookData {
  int master = 0;
  int enableNewWindow = 0;
  int enableCloseWindow = 0;
  int enableResizeWindow = 0;
  int typeNewWindow = 0;
  int typeCloseWindow = 0;
  int typeResizeWindow = 0;
};

// What the shell can tell about a window when an event arrives.
struct WindowFacts {
  std::wstring className;
  bool child = false;       // WS_CHILD
  bool visible = false;     // IsWindowVisible
  bool caption = false;     // WS_CAPTION
  bool toolWindow = false;  // WS_EX_TOOLWINDOW
  bool appWindow = false;   // WS_EX_APPWINDOW
  bool iconic = false;
  bool zoomed = false;
  int width = 0, height = 0;
};

bool IsRealTopLevelWindow(const WindowFacts& w);

// Windows events keep ordering per window; handles are opaque numbers.
class WindowEventFilter {
 public:
  static constexpr uint32_t kStormGapMs = 150;
  static constexpr int kNone = -1;

  // Windows already on screen when the hooks start: followed, no vibration.
  void Adopt(uintptr_t window, const WindowFacts& w);
  // Each returns parameter 1 of the vibrate report to send (the event's
  // type as VibrateTypeByte gives it, 0..255), or kNone. A stored type
  // outside 0..2, -1 included, is sent as the application sends its own.
  int OnShown(uintptr_t window, const WindowFacts& w, const HookData& d, uint32_t nowMs);
  int OnHidden(uintptr_t window);
  int OnDestroyed(uintptr_t window, const HookData& d, uint32_t nowMs);
  int OnMinimizeStart(uintptr_t window, const HookData& d, uint32_t nowMs);
  // Position or state changed: a maximise or minimise shows up here.
  int OnLocationChanged(uintptr_t window, const WindowFacts& w, const HookData& d, uint32_t nowMs);

  size_t Followed() const { return windows_.size(); }
  bool Follows(uintptr_t window) const { return windows_.count(window) != 0; }

 private:
  struct State {
    bool visible = true;
    bool iconic = false;
    bool zoomed = false;
  };
  int Fire(bool enabled, int type, const HookData& d, uint32_t nowMs);

  std::unordered_map<uintptr_t, State> windows_;
  bool fired_ = false;
  uint32_t lastFireMs_ = 0;
};

// Where the platform does not report window events, the library compares
// snapshots of the top-level windows (every 100 ms) and feeds what changed to
// the same WindowEventFilter: a window now visible that was not is shown, one
// no longer visible is hidden, one visible in both may have been maximised or
// minimised, and one that is gone from the snapshot and no longer a window is
// closed. The cursor handle is compared the same way.
class WindowSweep {
 public:
  using Snapshot = std::unordered_map<uintptr_t, WindowFacts>;

  // Whether a window enumerated now belongs in the snapshot: real top-level
  // windows, and any window the last snapshot held (so that its hiding and
  // its state changes are seen even once it stops looking real).
  bool Wanted(uintptr_t window, const WindowFacts& f) const;
  // The same question asked first from the window's visible style bit alone,
  // so that the many hidden windows of a desktop cost one look, not the
  // whole of WindowFacts: false only where Wanted would be false.
  bool MayBeWanted(uintptr_t window, bool visibleStyle) const;

  // Compares now with the last snapshot and keeps now (less what is no
  // longer a window) as the last. With report false (the first sweep) what
  // is on screen is only taken in. Returns the report bytes to send, in
  // order (see WindowEventFilter).
  std::vector<int> Compare(Snapshot now, const std::function<bool(uintptr_t)>& isWindow,
                           bool report, WindowEventFilter& filter, const HookData& d,
                           uint32_t nowMs);

  // True when cursor differs from the one seen at the last call.
  bool CursorChanged(uintptr_t cursor);

  size_t Known() const { return last_.size(); }

 private:
  Snapshot last_;
  uintptr_t cursor_ = 0;
};

// Message 1226 may be posted for every pointer move; at most one per
// kGapMs, and one trailing post so the last change is never lost.
class CursorPostThrottle {
 public:
  static constexpr uint32_t kGapMs = 30;
  // True: post now. False: a trailing post is due at DueMs().
  bool Arrive(uint32_t nowMs);
  // True when the trailing post is due now (and consumes it).
  bool TrailingDue(uint32_t nowMs);
  bool Pending() const { return pending_; }

 private:
  bool posted_ = false;
  bool pending_ = false;
  uint32_t lastPostMs_ = 0;
};

}  // namespace velmora::hook

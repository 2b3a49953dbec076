// event_haptics.h: the decisions behind the main window's single vibrations
// (pointer on a web link, page navigated, menu item or button chosen).
//
// The main window's handlers and their short-lived workers call these; the
// rules live here so they can be checked without a desktop.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/core/app_settings.h"
#include "contracts/messages.h"

namespace velmora::app {

// Hook library messages to the main window, and the browser watcher's.
using contracts::kMsgMenuButton;
using contracts::kMsgCursor;
using contracts::kMsgBrowserQuit;  // ignored
using contracts::kMsgNavigated;
using contracts::kMsgQuit;

// The pointer turning into the system's hand cursor vibrates once; it
// vibrates again only after the pointer was something else in between.
class LinkCursorRule {
 public:
  // Records `cursor` as the last one seen and says whether to vibrate.
  bool Observe(uintptr_t cursor, uintptr_t handCursor) {
    const uintptr_t previous = last_.exchange(cursor);
    return cursor != 0 && cursor == handCursor && cursor != previous;
  }

 private:
  std::atomic<uintptr_t> last_{0};
};

// Message 1225 comes in bursts: one within 9 ms of the last accepted one is
// dropped. Tick differences are unsigned 32-bit, so the tick's wrap is
// harmless.
class MenuButtonDebounce {
 public:
  bool Accept(uint32_t nowMs) {
    if (static_cast<uint32_t>(nowMs - lastAccepted_) <= 9) return false;
    lastAccepted_ = nowMs;
    return true;
  }

 private:
  uint32_t lastAccepted_ = 0;  // user-interface thread only
};

// The menu/button path vibrates at most once per detection interval
// (("HapticDelay" + 1) x 50 ms), measured from its last vibration; unsigned
// tick differences, so the tick's wrap is harmless. Its workers test it
// before they look and again before they vibrate, from several threads.
class MenuVibrationInterval {
 public:
  bool Passed(uint32_t nowMs, int32_t intervalMs) const {
    return static_cast<uint32_t>(nowMs - last_.load()) >= static_cast<uint32_t>(intervalMs);
  }
  void Record(uint32_t nowMs) { last_.store(nowMs); }

 private:
  std::atomic<uint32_t> last_{0};  // no vibration yet: tick 0
};

// Whether a message-1226 worker is worth starting at all.
inline bool LinkHapticsOn(const AppliedSettings& s) { return s.master && s.hyperLink; }
// Message 1228 vibrates at once when both switches are on.
inline bool NavigateHapticsOn(const AppliedSettings& s) { return s.master && s.navigateWeb; }
// The menu/button path; menuButton is always false in this version.
inline bool MenuButtonHapticsOn(const AppliedSettings& s) { return s.master && s.menuButton; }

// Caps the number of report workers alive at once, so that a flood of hook
// messages cannot pile up thousands of threads (each would only test the
// same cursor again). Exit waits for the count to reach zero.
class WorkerGate {
 public:
  explicit WorkerGate(int limit) : limit_(limit) {}
  bool TryEnter() {
    int n = active_.load();
    while (n < limit_)
      if (active_.compare_exchange_weak(n, n + 1)) return true;
    return false;
  }
  void Leave() { active_.fetch_sub(1); }
  int Active() const { return active_.load(); }

 private:
  const int limit_;
  std::atomic<int> active_{0};
};

// 2 x 10 x 10 pixel captures differ when the headers match and more than 2 %
// of the pixel bytes (truncated) differ. Used only by the menu/button path.
bool CapturesDiffer(const uint8_t* header1, const uint8_t* header2, size_t headerBytes,
                    const uint8_t* pixels1, const uint8_t* pixels2, size_t pixelBytes);

}  // namespace velmora::app

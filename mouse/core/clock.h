// Clock and sleep seam of the mouse link's watcher and its 20 ms rule.
//
// Usage: MouseLink link(hid, std::make_shared<SteadyMouseClock>());
// Windows code uses the tick count clock of mouse/win/mouse_win.h; tests use
// a virtual clock they advance by hand (mouse/core/tests/virtual_clock.h).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace velmora::mouse {

class MouseClock {
 public:
  virtual ~MouseClock() = default;
  // Milliseconds, wrapping at 2^32 like the system tick count.
  virtual std::uint32_t TickCount() = 0;
  // Sleeps ms milliseconds, or returns at once once Wake() has been called.
  virtual void Sleep(std::uint32_t ms) = 0;
  // Latches: this and every later Sleep returns at once (used at teardown so
  // the watcher ends without waiting out its 3 s sleep).
  virtual void Wake() = 0;
};

// std::chrono::steady_clock in milliseconds; sleeps on a condition variable.
class SteadyMouseClock : public MouseClock {
 public:
  std::uint32_t TickCount() override;
  void Sleep(std::uint32_t ms) override;
  void Wake() override;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool woken_ = false;
};

}  // namespace velmora::mouse

// A clock the test moves by hand. Sleep blocks the sleeping thread until the
// test has advanced the clock far enough (or Wake was called); the test can
// wait until a given number of sleeps has begun, which is how it knows the
// watcher has finished a round.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "mouse/core/clock.h"

namespace velmora::mouse {
namespace testing {

class VirtualClock : public MouseClock {
 public:
  explicit VirtualClock(std::uint32_t start = 1000) : now_(start) {}

  std::uint32_t TickCount() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::uint32_t>(now_);
  }
  void Sleep(std::uint32_t ms) override {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::uint64_t until = now_ + ms;
    ++sleeps_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return woken_ || now_ >= until; });
  }
  void Wake() override {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
    cv_.notify_all();
  }

  void Set(std::uint32_t tick) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ = tick;
    cv_.notify_all();
  }
  void Advance(std::uint32_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += ms;
    cv_.notify_all();
  }
  // True once at least n sleeps have begun (gives up after 5 s of real time).
  bool WaitForSleeps(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return sleeps_ >= n; });
  }
  int sleeps() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleeps_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t now_;  // wraps to 32 bits only in TickCount
  int sleeps_ = 0;
  bool woken_ = false;
};

}  // namespace testing
}  // namespace velmora::mouse

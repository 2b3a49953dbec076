// Strength reports reach the mouse as 00 91 A3 A B, where A and B decode to
// the strength, and the link's 20 ms rule shows through as a dropped report.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/mouse_port.h"
#include "engine/core/tests/present_mouse.h"
#include "engine/core/vibrate.h"
#include "mouse/core/clock.h"
#include "mouse/core/hid.h"
#include "mouse/core/mouse_link.h"
#include "mouse/core/strength_code.h"

namespace velmora::engine {
namespace {

// A clock the test sets; the watcher's sleeps wait until the end.
class HandClock : public mouse::MouseClock {
 public:
  uint32_t TickCount() override { return now.load(); }
  void Sleep(uint32_t) override {
    std::unique_lock<std::mutex> l(mu_);
    cv_.wait(l, [this] { return woken_; });
  }
  void Wake() override {
    std::lock_guard<std::mutex> l(mu_);
    woken_ = true;
    cv_.notify_all();
  }
  std::atomic<uint32_t> now{100000};

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool woken_ = false;
};

class ClockSleeper : public Sleeper {
 public:
  explicit ClockSleeper(HandClock& c) : c_(c) {}
  void SleepMs(int ms) override { c_.now += static_cast<uint32_t>(ms); }

 private:
  HandClock& c_;
};

TEST(MouseLinkStrengthPort, ReportsDecodeToTheStrengthAndFollowThe20msRule) {
  auto hid = std::make_unique<testing::PresentMouse>();
  testing::PresentMouse* mouse = hid.get();
  auto clock = std::make_shared<HandClock>();
  mouse::MouseLink link(std::move(hid), clock);
  MouseLinkStrengthPort port(link);
  EngineValues values;
  values.stageFactor = 0.6f;
  ClockSleeper sleeper(*clock);
  Vibrator vibrator(values, port, sleeper);

  EXPECT_EQ(vibrator.Run(0.5f, 1).outcome, VibrateOutcome::kSent);     // strength 30
  EXPECT_EQ(vibrator.Run(1.0f, 1).outcome, VibrateOutcome::kDropped);  // 2 ms later
  clock->now += 18;                                                    // 20 ms after the first
  EXPECT_EQ(vibrator.Run(2.0f, 1).outcome, VibrateOutcome::kSent);     // strength 100
  clock->now += 25;
  EXPECT_EQ(vibrator.Run(0.7f, 0).outcome, VibrateOutcome::kSent);     // stop report

  const int expected[] = {30, 100, 0};
  ASSERT_EQ(mouse->reports.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const std::vector<uint8_t>& r = mouse->reports[i];
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0], 0x00);
    EXPECT_EQ(r[1], 0x91);
    EXPECT_EQ(r[2], 0xA3);
    EXPECT_EQ(mouse::DecodeStrength(r[3], r[4]), expected[i]);
  }
}

}  // namespace
}  // namespace velmora::engine

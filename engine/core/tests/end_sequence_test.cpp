// HC_End while sound keeps playing: the capture worker analyses a loud tone
// on a thread of its own and reports through the real MouseLink (with its
// 20 ms rule) while the application's thread ends the engine. Whatever the
// timing, the last report the mouse gets from the ended engine is a 0, and
// the repeater messages keep their order, with or without a known repeater
// window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "engine/core/engine_core.h"
#include "engine/core/mouse_port.h"
#include "engine/core/tests/analysis_fixtures.h"
#include "engine/core/tests/engine_fakes.h"
#include "engine/core/tests/present_mouse.h"
#include "engine/core/vibrate.h"
#include "mouse/core/clock.h"
#include "mouse/core/mouse_link.h"
#include "mouse/core/strength_code.h"

namespace velmora::engine {
namespace {

using namespace std::chrono_literals;
using mouse::DecodeStrength;
using mouse::HidApi;
using mouse::MouseLink;
using mouse::ReportStrength;
using mouse::SteadyMouseClock;

// A loopback that delivers a loud tone, one chunk about every millisecond,
// while capture runs, and nothing while it is stopped, like DirectSound.
class SoundingCapture : public testing::FakeCapture {
 public:
  SoundingCapture() { devices = {{L"Monitor of Velmora Virtual Audio", true}}; }
  ~SoundingCapture() override { Quit(); }
  bool StartWorker(std::function<void()> body) override {
    thread_ = std::thread(std::move(body));
    return true;
  }
  bool CreateBuffer(uint32_t bytes) override {
    const std::vector<uint8_t> pcm = testing::Pcm(testing::Tone(bytes / 2, 900, 0.9));
    buffer.assign(pcm.begin(), pcm.end());
    return true;
  }
  Status InstallNotifications(const uint32_t*, int) override { return kOk; }
  Status Start() override {
    running_ = true;
    return kOk;
  }
  Status Stop() override {
    running_ = false;
    return kOk;
  }
  Status GetCurrentPosition(uint32_t& cap, uint32_t& read) override {
    if (quit_.load()) return kFail;  // ends the worker
    position_ = (position_ + 2940) % static_cast<uint32_t>(buffer.size());
    cap = read = position_;
    return kOk;
  }
  Status Lock(uint32_t offset, uint32_t bytes, const uint8_t*& p1, uint32_t& n1,
              const uint8_t*& p2, uint32_t& n2) override {
    LoopRegions(offset, bytes, p1, n1, p2, n2);
    return kOk;
  }
  Status Unlock(const uint8_t*, uint32_t, const uint8_t*, uint32_t) override { return kOk; }
  Wake WaitForNotification() override {
    std::this_thread::sleep_for(1ms);
    if (quit_.load()) return Wake::kNotified;
    if (!running_.load()) return Wake::kOther;
    chunks_.fetch_add(1);
    return Wake::kNotified;
  }
  int chunks() const { return chunks_.load(); }
  void Quit() {
    quit_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> running_{false}, quit_{false};
  std::atomic<int> chunks_{0};
  uint32_t position_ = 0;
  std::thread thread_;
};

// The repeaters' 500 ms wait really passes, as it does in the product.
class SleepingWindows : public testing::FakeWindows {
 public:
  void SleepMs(int ms) override {
    FakeWindows::SleepMs(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

class RealSleep : public Sleeper {
 public:
  void SleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(5ms);
  return done();
}

int StrengthOf(const std::vector<uint8_t>& r) {
  return r.size() == 5 && r[1] == ReportStrength ? DecodeStrength(r[3], r[4]) : -1;
}

// The engine with its real analysis and vibration over a present mouse, fed
// by a capture that sounds; W is the repeater windows' double, whose launch
// creates an MME repeater window or not.
template <class W>
struct SoundingEngine {
  testing::PresentMouse* mouse = new testing::PresentMouse;  // owned by the link
  MouseLink link{std::unique_ptr<HidApi>(mouse), std::make_shared<SteadyMouseClock>()};
  MouseLinkStrengthPort port{link};
  RealSleep sleeper;
  EngineValues values;
  LevelAnalyzer analyzer{values, nullptr};
  Vibrator vibrator{values, port, sleeper};
  SoundingCapture capture;
  W windows;
  Engine engine{values, analyzer, vibrator, capture.seams(), windows};

  explicit SoundingEngine(bool launchCreatesMme) { windows.launchCreatesMme = launchCreatesMme; }
};

TEST(EndSequence, TheLastReportOfAnEndedEngineIsAZeroWhileSoundPlays) {
  for (const bool windowKnown : {true, false}) {
    SCOPED_TRACE(windowKnown ? "repeater window known" : "no repeater window");
    SoundingEngine<SleepingWindows> t(windowKnown);
    auto* mouse = t.mouse;
    auto& capture = t.capture;
    auto& windows = t.windows;
    auto& engine = t.engine;

    engine.Init(0);
    engine.SetVibStage(9);
    engine.SetAudioCapture(1);
    // The tone vibrates the mouse before the end.
    ASSERT_TRUE(WaitFor([&] { return mouse->writes.load() >= 10; }));
    windows.log.clear();
    engine.End();
    // Sound goes on arriving (no window: capture still runs) for a while.
    const int chunksAtEnd = capture.chunks();
    if (!windowKnown) {
      ASSERT_TRUE(WaitFor([&] { return capture.chunks() >= chunksAtEnd + 100; }));
    }
    std::this_thread::sleep_for(50ms);
    capture.Quit();

    ASSERT_GE(mouse->reports.size(), 2u);
    int nonZero = 0;
    for (const auto& r : mouse->reports) nonZero += StrengthOf(r) > 0;
    EXPECT_GT(nonZero, 0);
    EXPECT_EQ(StrengthOf(mouse->reports.back()), 0);
    const std::string w = std::to_string(windows.nextId - 1);
    const std::vector<std::string> expected =
        windowKnown ? std::vector<std::string>{"send " + w + " WM_CLOSE 0", "sleep 500",
                                                "post " + w + " RM_ENGINE_END 0"}
                    : std::vector<std::string>{"sleep 500"};
    EXPECT_EQ(windows.log, expected);
    EXPECT_EQ(engine.captureOn(), windowKnown ? 0 : 1);
  }
}

// Capture switched off while sound plays (the user turned sound haptics off):
// no chunk follows to replace the worker's last strength, so the engine's own
// stop must reach the mouse, however close behind that strength it comes.
TEST(EndSequence, CaptureOffWhileSoundPlaysLeavesTheMouseStill) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    SoundingEngine<SleepingWindows> t(true);
    auto* mouse = t.mouse;
    auto& engine = t.engine;
    engine.Init(0);
    engine.SetVibStage(9);
    engine.SetAudioCapture(1);
    ASSERT_TRUE(WaitFor([&] { return mouse->writes.load() >= 10 + round; }));
    engine.SetAudioCapture(0);
    EXPECT_FALSE(engine.reportsOpen());
    std::this_thread::sleep_for(50ms);
    t.capture.Quit();
    ASSERT_GE(mouse->reports.size(), 2u);
    EXPECT_GT(StrengthOf(mouse->reports[mouse->reports.size() - 2]), 0);
    EXPECT_EQ(StrengthOf(mouse->reports.back()), 0);
  }
}

// A later HC_Init lets the sound vibrate the mouse again.
TEST(EndSequence, InitAfterEndReportsAgain) {
  SoundingEngine<testing::FakeWindows> t(false);  // capture keeps running through the end
  auto* mouse = t.mouse;
  auto& capture = t.capture;
  auto& engine = t.engine;
  engine.Init(0);
  engine.SetAudioCapture(1);
  engine.End();
  EXPECT_FALSE(engine.reportsOpen());
  const int writes = mouse->writes.load();
  engine.Init(0);
  EXPECT_TRUE(engine.reportsOpen());
  EXPECT_TRUE(WaitFor([&] { return mouse->writes.load() >= writes + 5; }));
  capture.Quit();
}

}  // namespace
}  // namespace velmora::engine

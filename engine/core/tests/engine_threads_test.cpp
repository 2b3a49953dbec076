// The capture worker analyses and reports while the application's thread
// changes every setting and ends the engine: only whole values cross (run it
// under the tsan preset), and every filter set the worker used is one that
// was loaded.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "engine/core/engine_core.h"
#include "engine/core/tests/analysis_fixtures.h"
#include "engine/core/tests/engine_fakes.h"
#include "engine/core/tests/playback_fakes.h"
#include "engine/core/vibrate.h"

namespace velmora::engine {
namespace {

// A capture buffer that fills one chunk per wake-up, on a real worker thread.
class ThreadedCapture : public testing::FakeCapture {
 public:
  explicit ThreadedCapture(int chunks) : left_(chunks) {
    devices = {{L"Monitor of Velmora Virtual Audio", true}};
  }
  bool StartWorker(std::function<void()> body) override {
    thread_ = std::thread(std::move(body));
    return true;
  }
  bool CreateBuffer(uint32_t bytes) override {
    buffer.resize(bytes);
    const std::vector<uint8_t> pcm = testing::Pcm(testing::Tone(bytes / 2, 900, 0.6));
    std::copy(pcm.begin(), pcm.end(), buffer.begin());
    return true;
  }
  Status InstallNotifications(const uint32_t*, int) override { return kOk; }
  Status Start() override {
    started_ = true;
    return kOk;
  }
  Status Stop() override { return kOk; }
  Status GetCurrentPosition(uint32_t& cap, uint32_t& read) override {
    if (left_.load() <= 0) return kFail;  // ends the worker
    position_ = (position_ + 2940) % static_cast<uint32_t>(buffer.size());
    cap = read = position_;
    return kOk;
  }
  Status Lock(uint32_t offset, uint32_t bytes, const uint8_t*& p1, uint32_t& n1,
              const uint8_t*& p2, uint32_t& n2) override {
    LoopRegions(offset, bytes, p1, n1, p2, n2);  // unlogged: the log is not thread-safe
    return kOk;
  }
  Status Unlock(const uint8_t*, uint32_t, const uint8_t*, uint32_t) override { return kOk; }
  Wake WaitForNotification() override {
    while (!started_.load()) std::this_thread::yield();
    left_.fetch_sub(1);
    return Wake::kNotified;
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<int> left_;
  std::atomic<bool> started_{false};
  uint32_t position_ = 0;
  std::thread thread_;
};

class CountingPort : public StrengthPort {
 public:
  bool SendStrength(int s) override {
    if (s < 0 || s > 100) bad.fetch_add(1);
    sent.fetch_add(1);
    return true;
  }
  std::atomic<int> sent{0}, bad{0};
};

class NoSleep : public Sleeper {
 public:
  void SleepMs(int) override {}
};

// What the engine reports through: the values, the analysis, the mouse.
struct Reporting {
  EngineValues values;
  LevelAnalyzer analyzer{values, nullptr};
  CountingPort port;
  NoSleep sleeper;
  Vibrator vibrator{values, port, sleeper};
};

TEST(EngineThreads, SettingsChangeWhileTheWorkerAnalyses) {
  Reporting r;
  auto& [values, analyzer, port, sleeper, vibrator] = r;
  ThreadedCapture capture(3000);
  testing::FakeWindows windows;
  Engine engine(values, analyzer, vibrator, capture.seams(), windows);

  engine.Init(0);
  engine.SetAudioCapture(1);
  for (int i = 0; i < 2000; ++i) {
    engine.SetVibMode(i % 4);
    engine.SetDelay((i * 37) % 2500);
    engine.SetVibStage(i % 10);
    engine.SetLowPassFreq(i % 2 ? 12000 : 30000);
    engine.SetHighPassFreq(i % 3 ? 100 : 0);
    analyzer.SetLagTicks(i % 3);  // a path's lag, set from outside the worker
    if (i % 500 == 0) engine.End();  // the stop report from this thread
  }
  capture.Join();
  EXPECT_FALSE(engine.capture().workerRunning());
  EXPECT_GT(port.sent.load(), 0);
  EXPECT_EQ(port.bad.load(), 0);
  const BiquadCoefficients lp = analyzer.lowPass().c;
  EXPECT_TRUE(std::isfinite(lp.a0) && std::isfinite(lp.b1) && std::isfinite(lp.b2));
}

// The loopback device is listed late: the playback worker (on a thread of
// its own) hands over to the loopback's worker while the application's
// thread keeps calling in. Only one of them ever feeds the analysis and
// reports (run it under the tsan preset).
class LateLoopback : public ThreadedCapture {
 public:
  explicit LateLoopback(int chunks) : ThreadedCapture(chunks) {}
  void Enumerate(const std::function<void(const std::wstring&, const DeviceGuid*)>& add) override {
    DeviceGuid g;
    add(L"Microphone (USB)", &g);
    if (listed.load()) add(L"Monitor of Velmora Virtual Audio", &g);
  }
  std::atomic<bool> listed{false};
};

TEST(EngineThreads, TheLoopbackTakesOverWhileTheApplicationCallsIn) {
  Reporting r;
  LateLoopback capture(1000);
  testing::FakeWindows windows;
  testing::FakePlayback playback;
  playback.endpoints[L"speakers"].format = testing::FakePlayback::Float48kStereo();
  playback.defaultId = L"speakers";
  Engine engine(r.values, r.analyzer, r.vibrator, capture.seams(), windows, playback.seams());

  EXPECT_FALSE(engine.Init(0));
  engine.SetAudioCapture(1);
  std::atomic<bool> stop{false};
  std::thread worker([&] {  // the playback worker's loop, on the fake's clock
    while (!stop.load()) {
      playback.QueueFloat(L"speakers", 480, 0.6f);
      engine.playback()->RunOnce();
      engine.FollowDevices();
      playback.now += PlaybackCapture::kWakeMs * 1000;
    }
  });
  int calls = 0;
  for (; calls < 200000 && engine.source() == SoundSource::kPlaybackEndpoint; ++calls) {
    engine.SetVibStage(calls % 10);
    engine.SetAudioCapture(calls % 7 ? 1 : 0);
    if (calls % 50 == 0) engine.Init(0);  // either thread may find the loopback first
    if (calls == 200) capture.listed.store(true);
  }
  for (int i = 0; i < 200; ++i) {
    engine.SetVibMode(i % 3);
    engine.SetAudioCapture(1);
  }
  stop.store(true);
  worker.join();
  capture.Join();  // the loopback's chunks, all analysed
  EXPECT_EQ(engine.source(), SoundSource::kLoopbackDevice);
  EXPECT_GE(calls, 200);
  EXPECT_TRUE(engine.playback()->retired());
  EXPECT_GE(windows.Count("launch"), 1u);
  EXPECT_GT(r.port.sent.load(), 0);
  EXPECT_EQ(r.port.bad.load(), 0);
  engine.End();
}

}  // namespace
}  // namespace velmora::engine

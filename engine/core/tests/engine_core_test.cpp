#include "engine/core/engine_core.h"

#include <gtest/gtest.h>

#include <climits>

#include "engine/core/tests/analysis_fixtures.h"
#include "engine/core/tests/engine_fakes.h"

namespace velmora::engine {
namespace {

using testing::FakeCapture;
using testing::FakeWindows;
using testing::RecordingHook;
using Log = std::vector<std::string>;

// The worker's next adoption finds both filters loaded with these cut-offs.
void ExpectFiltersLoaded(EngineValues& v, int lowPassHz, int highPassHz) {
  Biquad lp, hp;
  ASSERT_TRUE(v.lowPass.Adopt(lp));
  ASSERT_TRUE(v.highPass.Adopt(hp));
  EXPECT_EQ(lp.c.a0, DesignLowPass(lowPassHz, 44100).a0);
  EXPECT_EQ(lp.c.b1, DesignLowPass(lowPassHz, 44100).b1);
  EXPECT_EQ(hp.c.a0, DesignHighPass(highPassHz, 44100).a0);
  EXPECT_EQ(hp.c.b1, DesignHighPass(highPassHz, 44100).b1);
}

// A second engine of its own, for cases that need a fresh start.
struct FreshEngine {
  FreshEngine(VibrateHook& hook, std::vector<std::pair<std::wstring, bool>> devices)
      : e(v, a, hook, cap.seams(), w) {
    cap.devices = std::move(devices);
  }
  EngineValues v;
  LevelAnalyzer a{v, nullptr};
  FakeCapture cap;
  FakeWindows w;
  Engine e;
};

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : analyzer(values, nullptr), engine(values, analyzer, hook, capture.seams(), windows) {
    capture.devices = {{L"Primary Sound Capture Driver", false},
                       {L"Microphone (USB Audio)", true},
                       {L"Monitor of Velmora Virtual Audio", true}};
  }
  EngineValues values;
  LevelAnalyzer analyzer;
  RecordingHook hook;
  FakeCapture capture;
  FakeWindows windows;
  Engine engine;
};

// ---- engine-wide values -----------------------------------------------------

TEST_F(EngineTest, DelayIsKeptInTensOfMillisecondsAndClamped) {
  // Only HC_DELAY_AUTO asks for "Auto"; any other negative value is a
  // delay below the range, clamped to none.
  const struct {
    int ms, units, readBack;
    bool automatic;
  } cases[] = {{25, 2, 20, false},         {0, 0, 0, false},         {9, 0, 0, false},
               {1979, 197, 1970, false},   {1980, 197, 1970, false}, {5000, 197, 1970, false},
               {kAutoDelayMs, 0, 0, true}, {-2, 0, 0, false},        {-5, 0, 0, false},
               {-10, 0, 0, false},         {INT_MIN, 0, 0, false},   {INT_MAX, 197, 1970, false}};
  for (const auto& c : cases) {
    engine.SetDelay(c.ms);
    EXPECT_EQ(values.delayUnits.load(), c.units) << c.ms;
    EXPECT_EQ(engine.GetDelay(), c.readBack) << c.ms;
    EXPECT_EQ(values.autoDelay.load(), c.automatic) << c.ms;
  }
}

TEST_F(EngineTest, StageRoundTripsAndSetsTheFactor) {
  EXPECT_EQ(engine.GetVibStage(), 9);  // default factor 1.0
  for (int s = 0; s <= 9; ++s) {
    engine.SetVibStage(s);
    EXPECT_EQ(engine.GetVibStage(), s);
    EXPECT_EQ(values.stageFactor.load(), static_cast<float>(s + 1) / 10.0f);
  }
  const struct {
    int stage, readBack;
  } outside[] = {{-1, 0}, {INT_MIN, 0}, {10, 9}, {INT_MAX, 9}};
  for (const auto& c : outside) {
    engine.SetVibStage(c.stage);
    EXPECT_EQ(engine.GetVibStage(), c.readBack) << c.stage;
  }
}

TEST_F(EngineTest, ModeReloadsTheFiltersButNotTheGetters) {
  const struct {
    int mode;
    bool reloads;
  } cases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {-1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    EngineValues v;
    LevelAnalyzer a(v, nullptr);
    Engine e(v, a, hook, capture.seams(), windows);
    e.SetVibMode(c.mode);
    EXPECT_EQ(e.GetVibMode(), c.mode);
    EXPECT_EQ(e.GetLowPassFreq(), 18000);
    EXPECT_EQ(e.GetHighPassFreq(), 100);
    if (c.reloads) {
      ExpectFiltersLoaded(v, 12000, 500);
    } else {
      Biquad f;
      EXPECT_FALSE(v.lowPass.Adopt(f));
      EXPECT_FALSE(v.highPass.Adopt(f));
    }
  }
}

TEST_F(EngineTest, CutoffSettersStoreTheValueAndLoadTheClampedFilter) {
  engine.SetLowPassFreq(30000);
  engine.SetHighPassFreq(0);
  EXPECT_EQ(engine.GetLowPassFreq(), 30000);
  EXPECT_EQ(engine.GetHighPassFreq(), 0);
  ExpectFiltersLoaded(values, 22049, 1);
}

// ---- start-up ---------------------------------------------------------------

TEST_F(EngineTest, FirstInitStartsTheEngineInOrder) {
  EXPECT_TRUE(engine.Init(0));
  EXPECT_EQ(capture.log, (Log{"enumerate", "create", "event", "thread", "buffer 47040"}));
  EXPECT_EQ(engine.capture().devices().size(), 2u);  // the primary entry is left out
  EXPECT_EQ(capture.createdGuidIndex, 2);
  EXPECT_EQ(engine.capture().chunkBytes(), 2940u);
  EXPECT_EQ(engine.capture().bufferBytes(), 47040u);
  EXPECT_TRUE(engine.hookInstalled());
  ExpectFiltersLoaded(values, 18000, 100);
}

TEST_F(EngineTest, SecondInitOnlyRepeatsTheRepeaterStep) {
  engine.Init(0);
  const size_t before = capture.log.size();
  windows.log.clear();
  EXPECT_TRUE(engine.Init(1));
  EXPECT_EQ(capture.log.size(), before);
  EXPECT_EQ(windows.Count("launch"), 1u);
}

TEST_F(EngineTest, DeviceChoiceTakesTheFirstDescriptionWithVirtual) {
  const struct {
    const char* name;
    std::vector<std::pair<std::wstring, bool>> devices;
    int chosen;  // index into the engine's device list, -1 none
  } cases[] = {
      {"plain virtual before the loopback",
       {{L"Virtual Cable In", true}, {L"Monitor of Velmora Virtual Audio", true}}, 0},
      {"case-sensitive", {{L"virtual thing", true}, {L"VIRTUAL", true}}, -1},
      {"primary entry with Virtual is not listed",
       {{L"Virtual primary", false}, {L"Mic", true}, {L"Velmora Virtual Audio", true}}, 1},
      {"none", {{L"Mic", true}}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshEngine f(hook, c.devices);
    f.e.Init(0);
    EXPECT_EQ(f.e.capture().chosenDevice(), c.chosen);
    EXPECT_EQ(f.cap.Count("create"), c.chosen >= 0 ? 1u : 0u);
    EXPECT_EQ(f.e.capture().hasBuffer(), c.chosen >= 0);
  }
}

TEST_F(EngineTest, TwentyFirstCaptureDeviceIsNeverConsidered) {
  capture.devices.clear();
  for (int i = 0; i < 20; ++i) capture.devices.push_back({L"Mic " + std::to_wstring(i), true});
  capture.devices.push_back({L"Velmora Virtual Audio", true});
  engine.Init(0);
  EXPECT_EQ(engine.capture().devices().size(), 20u);
  EXPECT_EQ(engine.capture().chosenDevice(), -1);
  EXPECT_FALSE(engine.capture().hasBuffer());
}

TEST_F(EngineTest, StartStopsAtTheFailingDirectSoundStep) {
  capture.createCaptureOk = false;
  engine.Init(0);
  EXPECT_EQ(capture.log, (Log{"enumerate", "create"}));
  EXPECT_FALSE(engine.capture().workerStarted());
  engine.SetAudioCapture(1);  // no buffer: only the message and the flag
  EXPECT_EQ(capture.Count("notify") + capture.Count("start"), 0u);
  EXPECT_EQ(engine.captureOn(), 1);
  EXPECT_EQ(windows.log.back(), "post 100 RM_AUDIO_CAPTURE 1");

  FreshEngine noBuffer(hook, capture.devices);
  noBuffer.cap.bufferOk = false;
  noBuffer.e.Init(0);
  EXPECT_TRUE(noBuffer.e.capture().workerStarted());
  EXPECT_FALSE(noBuffer.e.capture().hasBuffer());
  EXPECT_EQ(noBuffer.e.capture().PumpCapture(), 1);
}

// ---- capture on/off ---------------------------------------------------------

TEST_F(EngineTest, CaptureBeforeInitTouchesNoCaptureObjects) {
  engine.SetAudioCapture(1);
  engine.SetAudioCapture(0);
  EXPECT_TRUE(capture.log.empty());
  EXPECT_TRUE(windows.log.empty());  // no repeater known yet
  EXPECT_EQ(engine.captureOn(), 0);
}

TEST_F(EngineTest, NotificationsAreInstalledOnceAndRetriedAfterAFailure) {
  engine.Init(0);
  capture.log.clear();
  capture.notifyResult = kFail;
  engine.SetAudioCapture(1);
  EXPECT_EQ(capture.log, (Log{"notify"}));  // failed: not started
  EXPECT_FALSE(engine.notificationsInstalled());
  capture.notifyResult = kOk;
  engine.SetAudioCapture(1);
  engine.SetAudioCapture(0);
  engine.SetAudioCapture(1);
  EXPECT_EQ(capture.log, (Log{"notify", "notify", "start", "stop", "start"}));
  ASSERT_EQ(capture.offsets.size(), 16u);
  EXPECT_EQ(capture.offsets[0], 2939u);
  EXPECT_EQ(capture.offsets[15], 47039u);
  const Log tail(windows.log.end() - 4, windows.log.end());
  EXPECT_EQ(tail, (Log{"post 100 RM_AUDIO_CAPTURE 1", "post 100 RM_AUDIO_CAPTURE 1", "post 100 RM_AUDIO_CAPTURE 0",
                       "post 100 RM_AUDIO_CAPTURE 1"}));
}

// Capture switched off after it ran: the mouse gets strength 0 (tried again
// 20 ms later while the link drops it) and the worker's reports stop until
// capture is on again. Switched off when it never ran: nothing is sent.
TEST_F(EngineTest, CaptureOffAfterItRanStopsTheMouse) {
  const struct {
    bool ranBefore;
    int refused;
    size_t stops;
    int sleeps;
  } cases[] = {{false, 0, 0, 0}, {true, 0, 1, 0}, {true, 1, 2, 1}, {true, 5, 3, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ran " << c.ranBefore << ", refused " << c.refused);
    RecordingHook stops;
    FakeCapture cap;
    cap.devices = capture.devices;
    FakeWindows win;
    LevelAnalyzer a(values, nullptr);
    Engine e(values, a, stops, cap.seams(), win);
    e.Init(0);
    if (c.ranBefore) e.SetAudioCapture(1);
    win.log.clear();
    stops.refuseStops = c.refused;
    e.SetAudioCapture(0);
    EXPECT_EQ(stops.calls.size(), c.stops);
    EXPECT_EQ(win.Count("sleep 20"), static_cast<size_t>(c.sleeps));
    EXPECT_EQ(e.reportsOpen(), !c.ranBefore);
    e.SetAudioCapture(1);
    EXPECT_TRUE(e.reportsOpen());
  }
}

// ---- repeater control -------------------------------------------------------

TEST_F(EngineTest, InitWithNeitherRepeaterRunningLaunchesAndMinimises) {
  EXPECT_TRUE(engine.Init(0));
  EXPECT_EQ(windows.log, (Log{"sleep 500", "launch", "sleep 500", "send 100 WM_SYSCOMMAND SC_MINIMIZE",
                              "post 100 RM_ENGINE_INIT 0"}));
  EXPECT_EQ(windows.launchedPath, velmora::contracts::kMmeRepeaterPath);
}

TEST_F(EngineTest, InitClosesBothRepeatersThenStartsAFreshOne) {
  const WindowId ks = windows.Add(kKsRepeaterTitle);
  const WindowId mme = windows.Add(kMmeRepeaterTitle);
  EXPECT_TRUE(engine.Init(0));
  const std::string k = std::to_string(ks), m = std::to_string(mme);
  EXPECT_EQ(windows.log, (Log{"send " + k + " WM_CLOSE 0", "send " + m + " WM_CLOSE 0", "sleep 500", "launch",
                              "sleep 500", "send 102 WM_SYSCOMMAND SC_MINIMIZE", "post 102 RM_ENGINE_INIT 0"}));
}

TEST_F(EngineTest, RepeaterThatIgnoresWmCloseIsKeptAndNotified) {
  const WindowId mme = windows.Add(kMmeRepeaterTitle, /*closes=*/false);
  EXPECT_TRUE(engine.Init(0));
  const std::string m = std::to_string(mme);
  EXPECT_EQ(windows.log, (Log{"send " + m + " WM_CLOSE 0", "sleep 500", "post " + m + " RM_ENGINE_INIT 0"}));
}

TEST_F(EngineTest, MissingRepeaterProgramMakesInitFalseAndMessagesGoNowhere) {
  windows.launchCreatesMme = false;
  EXPECT_FALSE(engine.Init(0));
  windows.log.clear();
  engine.SetAudioCapture(1);
  engine.SetVibrationWork(7);
  EXPECT_TRUE(windows.log.empty());
  // A later AdvancedMenu finds a late window and remembers it.
  const WindowId late = windows.Add(kMmeRepeaterTitle);
  engine.AdvancedMenu();
  engine.SetVibrationWork(7);
  const std::string l = std::to_string(late);
  EXPECT_EQ(windows.log, (Log{"send " + l + " WM_SYSCOMMAND SC_RESTORE", "post " + l + " RM_VIBRATION_WORK 7"}));
}

TEST_F(EngineTest, AdvancedMenuWithoutRepeaterDropsTheRememberedWindow) {
  engine.Init(0);
  windows.open.clear();  // the repeater exited by itself
  windows.log.clear();
  engine.AdvancedMenu();
  engine.SetAudioCapture(1);
  EXPECT_TRUE(windows.log.empty());
}

// ---- end --------------------------------------------------------------------

TEST_F(EngineTest, EndWithAKnownWindowStopsCaptureAndPostsToTheStaleHandle) {
  engine.Init(0);
  engine.SetAudioCapture(1);
  windows.log.clear();
  capture.log.clear();
  hook.sharedLog = &windows.log;  // reports and messages in one order
  engine.End();
  ASSERT_EQ(hook.calls.size(), 1u);
  EXPECT_EQ(capture.log, (Log{"stop"}));
  EXPECT_EQ(engine.captureOn(), 0);
  // The stop report first, then the repeaters; the window closed on
  // WM_CLOSE, yet RM_ENGINE_END still goes to its handle.
  EXPECT_EQ(windows.log,
            (Log{"stop report", "send 100 WM_CLOSE 0", "sleep 500", "post 100 RM_ENGINE_END 0"}));
  // The engine survives: a new Init reuses it and capture starts again.
  engine.Init(0);
  engine.SetAudioCapture(1);
  EXPECT_EQ(capture.Count("buffer"), 0u);
  EXPECT_EQ(capture.Count("start"), 1u);
}

// The application passes the stored "EnableAudio" unchecked, so a damaged
// value such as 2 also switches capture on; HC_End must still stop it, or
// the mouse keeps vibrating to the sound after the engine was ended.
TEST_F(EngineTest, EndStopsCaptureStartedByAnyNonZeroValue) {
  for (int enable : {1, 2, -1}) {
    SCOPED_TRACE(enable);
    FreshEngine f(hook, capture.devices);
    f.e.Init(0);
    f.e.SetAudioCapture(enable);
    ASSERT_EQ(f.cap.Count("start"), 1u);
    f.e.End();
    EXPECT_EQ(f.cap.Count("stop"), 1u);
    EXPECT_EQ(f.e.captureOn(), 0);
  }
}

TEST_F(EngineTest, EndWithoutAKnownWindowLeavesCaptureRunning) {
  windows.launchCreatesMme = false;
  engine.Init(0);
  engine.SetAudioCapture(1);
  capture.log.clear();
  windows.log.clear();
  hook.sharedLog = &windows.log;
  engine.End();
  EXPECT_TRUE(capture.log.empty());
  EXPECT_EQ(engine.captureOn(), 1);
  EXPECT_EQ(windows.log, (Log{"stop report", "sleep 500"}));
}

TEST_F(EngineTest, EndBeforeInitSendsNoReport) {
  engine.End();
  EXPECT_TRUE(hook.calls.empty());
  EXPECT_EQ(windows.log, (Log{"sleep 500"}));
}

// ---- capture pump -----------------------------------------------------------

TEST_F(EngineTest, PumpLocksWholeChunksAndAnalysesOnlyUpToTheBufferEnd) {
  engine.Init(0);
  CaptureEngine& ce = engine.capture();
  for (size_t i = 0; i < capture.buffer.size(); i += 2) capture.buffer[i] = 1;  // not silent
  capture.log.clear();
  capture.readPos = 2939;  // not yet a whole chunk
  EXPECT_EQ(ce.PumpCapture(), 1);
  capture.readPos = 2940 * 3 + 100;
  EXPECT_EQ(ce.PumpCapture(), 0);
  EXPECT_EQ(ce.readOffset(), 2940u * 3);
  // Fall behind across the end: 15 chunks wrap past 47040.
  capture.readPos = 2940 * 2;
  EXPECT_EQ(ce.PumpCapture(), 0);
  EXPECT_EQ(ce.readOffset(), 2940u * 2);
  EXPECT_EQ(capture.log, (Log{"lock 0 8820", "unlock 8820 0", "lock 8820 44100",
                              "unlock 38220 5880"}));
  // Analysed: 4410 samples, then the 19110 up to the buffer's end; the
  // wrapped 2940 samples are skipped.
  ASSERT_TRUE(capture.worker);
  EXPECT_EQ(analyzer.elapsedMs(), 100 + 433);
  (void)hook;
}

TEST_F(EngineTest, WorkerEndsWhenACaptureReadFails) {
  engine.Init(0);
  ASSERT_TRUE(capture.worker);
  capture.wakes = {CaptureWakes::Wake::kOther, CaptureWakes::Wake::kNotified};
  capture.readPos = 2940;
  capture.worker();  // two wake-ups, then the script makes the position read fail
  EXPECT_FALSE(engine.capture().workerRunning());
  EXPECT_EQ(capture.Count("lock"), 1u);

  capture.lockResult = kFail;
  FreshEngine f(hook, capture.devices);
  FakeCapture& c2 = f.cap;
  c2.lockResult = kFail;
  c2.readPos = 2940;
  c2.wakes = {CaptureWakes::Wake::kNotified, CaptureWakes::Wake::kNotified};
  f.e.Init(0);
  c2.worker();
  EXPECT_EQ(c2.Count("lock"), 1u);  // ended at the first failing lock
  EXPECT_EQ(c2.wakes.size(), 1u);
}

}  // namespace
}  // namespace velmora::engine

#include "engine/core/sound_mapper.h"

namespace velmora::engine {
namespace {

TEST(PlaybackNameLength, AcceptsOnlyTerminatedStrings) {
  const wchar_t name[] = L"Speakers";  // 9 characters with the terminator
  const struct {
    const char* what;
    uint32_t type, bytes;
    int length;
  } cases[] = {
      {"REG_SZ", kRegSz, 18, 9},
      {"REG_EXPAND_SZ", kRegExpandSz, 18, 9},
      {"empty", kRegSz, 0, 0},
      {"REG_DWORD", 4, 4, -1},
      {"REG_BINARY", 3, 18, -1},
      {"odd byte count", kRegSz, 17, -1},
      {"no terminator", kRegSz, 16, -1},
      {"longer than the buffer", kRegSz, 2 * 2049, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlaybackNameLength(c.type, name, c.bytes, c.bytes > 18 ? 2048 : 9), c.length)
        << c.what;
}

}  // namespace
}  // namespace velmora::engine

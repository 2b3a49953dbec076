// The streaming engine against simulated endpoints on a virtual clock: what
// the render device plays is what the capture device produced, the output
// starts at half a ring, and every device fault ends the repeating cleanly.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "repeater/core/ks_sim.h"
#include "repeater/core/repeater_engine.h"

namespace velmora::repeater {
namespace {

const std::string kMic = "\\\\?\\sim#capture#microphone";  // WaveRt
const std::string kVelmora = "\\\\?\\sim#capture#velmora";  // standard (or WaveRt with capture=rt)
const std::string kSpeakers = "\\\\?\\sim#render#speakers";  // standard
const std::string kPhones = "\\\\?\\sim#render#headphones";  // WaveRt

struct Msg {
  uint32_t msg;
  uintptr_t wparam, lparam;
};

// The window's side for the engine: a message queue, a real thread, and a
// sleep that moves the virtual clock. Once the clock reaches the end of the
// run the thread parks in Sleep until the test stops it.
class TestHost : public EngineHost {
 public:
  TestHost(ManualSimClock& clock, uint64_t runUs) : clock_(clock), endUs_(clock.NowMicros() + runUs) {}
  ~TestHost() override { JoinThread(); }

  void Post(uint32_t msg, uintptr_t w, uintptr_t l) override {
    std::lock_guard<std::mutex> lock(m_);
    msgs_.push_back({msg, w, l});
    cv_.notify_all();
  }
  void Sleep(uint32_t ms) override {
    std::unique_lock<std::mutex> lock(m_);
    sleeps_.push_back(ms);
    // Virtual time only runs once Start has returned: on a real clock the
    // window sets the input running a moment after the thread begins.
    cv_.wait(lock, [&] { return go_ || released_; });
    if (clock_.NowMicros() >= endUs_) {
      parked_ = true;
      cv_.notify_all();
      cv_.wait(lock, [&] { return released_; });
      return;
    }
    clock_.Advance(uint64_t{ms} * 1000);
  }
  bool StartThread(RepeaterEngine& e) override {
    if (failThread) return false;
    thread_ = std::thread([&e] { e.StreamingThread(); });
    return true;
  }
  void JoinThread() override {
    {
      std::lock_guard<std::mutex> lock(m_);
      released_ = true;
      cv_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }
  bool SetPriorityClass(uint32_t c) override {
    priorities.push_back(c);
    return true;
  }
  void RaiseThreadPriority() override {}
  uint32_t LastError() override { return 8; }
  void OnStopRequested() override { ++stopRequests; }

  void Go() {
    std::lock_guard<std::mutex> lock(m_);
    go_ = true;
    cv_.notify_all();
  }
  // Waits until the run is over (clock at its end) or the engine stopped itself.
  void WaitForEndOrStop() {
    Go();
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] {
      if (parked_) return true;
      for (const Msg& x : msgs_)
        if (x.msg == RM_STOP_NOW) return true;
      return false;
    });
  }
  std::vector<Msg> Messages() {
    std::lock_guard<std::mutex> lock(m_);
    return std::vector<Msg>(msgs_.begin(), msgs_.end());
  }
  std::vector<uint32_t> Sleeps() {
    std::lock_guard<std::mutex> lock(m_);
    return sleeps_;
  }

  bool failThread = false;
  std::vector<uint32_t> priorities;
  int stopRequests = 0;

 private:
  ManualSimClock& clock_;
  uint64_t endUs_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Msg> msgs_;
  std::vector<uint32_t> sleeps_;
  bool parked_ = false;
  bool go_ = false;
  bool released_ = false;
  std::thread thread_;
};

Settings MakeSettings(uint32_t rate, uint32_t bits, uint32_t channels, uint32_t mask, uint32_t ms, uint32_t parts) {
  Settings s;
  s.rate = rate;
  s.bits = bits;
  s.channels = channels;
  s.channelMask = mask;
  s.bufferMs = ms;
  s.parts = parts;
  return s;
}

struct RepeaterRun {
  ManualSimClock clock;
  SimKsAccess sim;
  TestHost host;
  RepeaterEngine engine;
  RepeaterRun(SimOptions o, uint64_t runMs)
      : sim(clock, o), host(clock, runMs * 1000), engine(sim, sim, sim, sim, host) {}

  // Starts, lets the thread run, stops as the window does, finishes on RM_STOP_NOW.
  bool StartAndStop(const Settings& s, const std::string& in, const std::string& out, uint32_t prio = 0x20) {
    const bool ok = engine.Start(s, in, out, prio);
    if (ok) {
      host.WaitForEndOrStop();
      engine.StopRepeating();
    }
    EXPECT_TRUE(engine.FinishStop());
    return ok;
  }
};

std::vector<uint8_t> Expected(const WaveFormatExtensible& f, size_t n) {
  std::vector<uint8_t> v(n);
  SourceSignal(f, 0, v.data(), n);
  return v;
}

TEST(Engine, OutputPlaysWhatInputCapturedAfterHalfARing) {
  struct Case {
    const char* what;
    bool captureRt;
    std::string in, out;
    Settings s;
    uint32_t rtGrain = 0;  // WaveRt buffers granted in multiples of this
  };
  const Case cases[] = {
      {"std->std 16/2", false, kVelmora, kSpeakers, MakeSettings(44100, 16, 2, 0x3, 200, 25)},
      {"std->rt 16/2", false, kVelmora, kPhones, MakeSettings(44100, 16, 2, 0x3, 200, 25)},
      {"rt->std 24/2", false, kMic, kSpeakers, MakeSettings(48000, 24, 2, 0x3, 100, 10)},
      {"rt->rt 8/1", true, kVelmora, kPhones, MakeSettings(8000, 8, 1, 0x4, 400, 8)},
      {"std->std 32/6", false, kVelmora, kSpeakers, MakeSettings(96000, 32, 6, 0x3F, 50, 5)},
      {"std->rt 16/3 custom", false, kVelmora, kPhones, MakeSettings(22050, 16, 3, 0x103, 1000, 4)},
      {"std->rt larger grant", false, kVelmora, kPhones, MakeSettings(44100, 16, 2, 0x3, 200, 25), 16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimOptions o;
    o.captureRt = c.captureRt;
    o.rtGranularity = c.rtGrain;
    const uint64_t runMs = 1500;
    RepeaterRun r(o, runMs);
    ASSERT_TRUE(r.engine.Start(c.s, c.in, c.out, 0x80)) << r.engine.LastErrorText();
    r.host.WaitForEndOrStop();
    const WaveFormatExtensible f = r.engine.state().format;
    const uint32_t part = r.engine.state().partSize;
    // Levels of the triangle (90% peak: mean 45% of full scale) on every channel.
    for (uint32_t ch = 0; ch < c.s.channels; ++ch)
      EXPECT_NEAR(LevelMeterPercent(r.engine.state().levels[ch]), 90, 12) << ch;
    EXPECT_EQ(r.engine.state().overflows, 0u);
    EXPECT_EQ(r.engine.state().underflows, 0u);
    EXPECT_GT(r.engine.state().outputQueue, 0u);
    // The ring of a WaveRt output covers what the driver granted.
    const uint32_t outRing = r.engine.state().output.ring.capacity();
    r.engine.StopRepeating();
    ASSERT_TRUE(r.engine.FinishStop());

    // The output started once its ring held half of it: half the buffer
    // behind the input, plus at most a part and two polls of granularity.
    const double byteRate = f.nAvgBytesPerSec;
    EXPECT_EQ(outRing, c.rtGrain ? (part * c.s.parts + c.rtGrain - 1) / c.rtGrain * c.rtGrain : part * c.s.parts);
    const double halfMs = (outRing / 2) / byteRate * 1000.0;
    const double delayMs = (r.sim.OutputRunMicros() - r.sim.InputRunMicros()) / 1000.0;
    const double slackMs = part / byteRate * 1000.0 + 2 * r.engine.PollMs() + 1;
    EXPECT_GE(delayMs, halfMs - 1);
    EXPECT_LE(delayMs, halfMs + slackMs);

    const std::vector<uint8_t> played = r.sim.Recorded();
    const double expectBytes = (runMs - delayMs - slackMs) / 1000.0 * byteRate;
    EXPECT_GE(static_cast<double>(played.size()), expectBytes);
    EXPECT_EQ(played.size() % f.nBlockAlign, 0u);
    EXPECT_TRUE(played == Expected(f, played.size())) << "the played stream differs from the captured one";
    EXPECT_EQ(r.sim.OpenPins(), 0);
    EXPECT_EQ(r.sim.LoadCount(), 0);
    EXPECT_EQ(r.host.priorities, (std::vector<uint32_t>{0x80, 0x20}));
  }
}

TEST(Engine, NoneOutputRunsTheInputOnly) {
  RepeaterRun r(SimOptions{}, 300);
  ASSERT_TRUE(r.engine.Start(MakeSettings(44100, 16, 2, 3, 200, 25), kVelmora, "", 0x20));
  r.host.WaitForEndOrStop();
  EXPECT_GT(r.engine.state().levels[0], 0u);
  EXPECT_GT(r.engine.state().inputQueue, 0u);
  EXPECT_EQ(r.engine.state().outputQueue, 0u);
  EXPECT_FALSE(r.engine.state().outputStarted);
  r.engine.StopRepeating();
  ASSERT_TRUE(r.engine.FinishStop());
  EXPECT_TRUE(r.sim.Recorded().empty());
  EXPECT_EQ(r.sim.OpenPins(), 0);
  // The thread slept its poll period between passes: (200 / 25) / 2 = 4 ms.
  for (uint32_t ms : r.host.Sleeps()) EXPECT_EQ(ms, 4u);
}

TEST(Engine, OverflowsAndUnderflowsFromDriftingDevices) {
  struct Case {
    const char* what;
    std::string out;
    uint32_t outSpeed;
    bool overflows, underflows;
  };
  const Case cases[] = {
      {"stalled std output", kSpeakers, 0, true, false},
      {"stalled rt output", kPhones, 0, true, false},
      {"fast std output", kSpeakers, 200, false, true},
      {"fast rt output", kPhones, 200, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimOptions o;
    o.speedPercent[kOutput] = c.outSpeed;
    RepeaterRun r(o, 1000);
    ASSERT_TRUE(r.StartAndStop(MakeSettings(44100, 16, 2, 3, 200, 25), kVelmora, c.out));
    EXPECT_EQ(r.engine.state().overflows > 0, c.overflows) << r.engine.state().overflows;
    EXPECT_EQ(r.engine.state().underflows > 0, c.underflows) << r.engine.state().underflows;
  }
  // A stalled output: the ring is full after 25 parts (200 ms); from then on
  // each part that arrives finds no room and counts one overflow.
  SimOptions o;
  o.speedPercent[kOutput] = 0;
  RepeaterRun r(o, 1000);
  ASSERT_TRUE(r.StartAndStop(MakeSettings(44100, 16, 2, 3, 200, 25), kVelmora, kSpeakers));
  const double partsInRun = 1000.0 / (1412.0 / 176400.0 * 1000.0);
  EXPECT_NEAR(r.engine.state().overflows, partsInRun - 25, 3);
}

TEST(Engine, EveryDeviceFaultEndsTheRepeating) {
  struct Case {
    const char* fault;
    std::string in, out;
    uint32_t msg;  // the error message posted before the stop
    uintptr_t direction;
    uint32_t code;
  };
  const Case cases[] = {
      {"fault=post:in:40", kVelmora, kSpeakers, RM_POST_FAILED, kInput, kSimErrDevice},
      {"fault=post:out:10", kVelmora, kSpeakers, RM_POST_FAILED, kOutput, kSimErrDevice},
      {"fault=result:in:5", kVelmora, kSpeakers, RM_RESULT_FAILED, kInput, kSimErrDevice},
      {"fault=result:out:5", kVelmora, kSpeakers, RM_RESULT_FAILED, kOutput, kSimErrDevice},
      {"fault=position:in:30", kMic, kSpeakers, RM_POSITION_FAILED, kInput, kSimErrDevice},
      {"fault=position:out:30", kVelmora, kPhones, RM_POSITION_FAILED, kOutput, kSimErrDevice},
      {"fault=start:out:1", kVelmora, kPhones, RM_START_FAILED, kOutput, kSimErrDevice},
      {"fault=vanish:in:300", kVelmora, kSpeakers, RM_RESULT_FAILED, kInput, kSimErrVanished},
      {"fault=vanish:in:300", kMic, kPhones, RM_POSITION_FAILED, kInput, kSimErrVanished},
      {"fault=vanish:out:300", kVelmora, kSpeakers, RM_RESULT_FAILED, kOutput, kSimErrVanished},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " " + c.in + " " + c.out);
    SimOptions o;
    std::string error;
    ASSERT_TRUE(ParseSimOptions(c.fault, o, error)) << error;
    RepeaterRun r(o, 5000);
    ASSERT_TRUE(r.engine.Start(MakeSettings(44100, 16, 2, 3, 200, 25), c.in, c.out, 0x20)) << r.engine.LastErrorText();
    r.host.WaitForEndOrStop();  // the engine stops itself long before the run's end
    const std::vector<Msg> msgs = r.host.Messages();
    ASSERT_GE(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].msg, c.msg);
    EXPECT_EQ(msgs[0].wparam, c.direction);
    EXPECT_EQ(msgs[0].lparam, c.code);
    EXPECT_EQ(msgs[1].msg, RM_STOP_NOW);
    EXPECT_TRUE(r.engine.state().stopRequested);
    ASSERT_TRUE(r.engine.FinishStop());
    EXPECT_FALSE(r.engine.state().running);
    EXPECT_EQ(r.sim.OpenPins(), 0);
    EXPECT_EQ(r.sim.LoadCount(), 0);
    EXPECT_FALSE(r.engine.FinishStop());  // a second stop message finds nothing to do
    // What was played before the fault is still the captured stream.
    const std::vector<uint8_t> played = r.sim.Recorded();
    EXPECT_TRUE(played == Expected(r.engine.state().format, played.size()));
    EXPECT_FALSE(r.engine.ThreadErrorText(c.msg, c.direction, c.code).empty() && c.msg != RM_RESULT_FAILED);
  }
}

// A stop the thread and the user both ask for posts two stop messages; the
// second finds nothing to finish and must leave a run started since alone.
TEST(Engine, ASecondStopMessageLeavesANewRunAlone) {
  RepeaterRun r(SimOptions{}, 5000);
  const Settings s = MakeSettings(44100, 16, 2, 3, 200, 25);
  ASSERT_TRUE(r.engine.Start(s, kVelmora, kSpeakers, 0x20)) << r.engine.LastErrorText();
  r.engine.StopRepeating();  // a device fault on the thread...
  r.engine.StopRepeating();  // ...and the user's Stop
  int stopMessages = 0;
  for (const Msg& m : r.host.Messages()) stopMessages += m.msg == RM_STOP_NOW;
  EXPECT_EQ(stopMessages, 2);
  ASSERT_TRUE(r.engine.FinishStop());

  ASSERT_TRUE(r.engine.Start(s, kVelmora, kSpeakers, 0x20)) << r.engine.LastErrorText();
  const int requests = r.host.stopRequests;
  EXPECT_FALSE(r.engine.FinishStop());  // the second message
  EXPECT_TRUE(r.engine.state().running);
  EXPECT_FALSE(r.engine.state().stopRequested);
  EXPECT_EQ(r.sim.OpenPins(), 2);
  EXPECT_EQ(r.host.stopRequests, requests);
  r.engine.StopRepeating();
  EXPECT_TRUE(r.engine.FinishStop());
  EXPECT_EQ(r.sim.OpenPins(), 0);
}

TEST(Engine, StartFailures) {
  struct Case {
    const char* what;
    const char* sim;
    Settings s;
    std::string in, out;
    bool failThread;
    const char* error;
  };
  const char* kNoPin =
      "No appropriate pin found for output device.\nIt usually occurs in two major cases:\n"
      "- Device does not support requested format. Try to change some format parameters.\n"
      "- All pin instances are busy. Try to stop concurrent playback or recording.";
  const Case cases[] = {
      {"mask", "", MakeSettings(44100, 16, 3, 0x3, 200, 25), kVelmora, kSpeakers, false,
       "Enabled channels must match the number of channels"},
      {"tiny parts", "", MakeSettings(8000, 8, 1, 0x4, 5, 256), kVelmora, kSpeakers, false,
       "Buffer size too small.\nIncrease buffer length or decrease number of buffers"},
      {"no pin", "fault=open:out:1", MakeSettings(44100, 16, 2, 3, 200, 25), kVelmora, kSpeakers, false, kNoPin},
      {"no filter", "", MakeSettings(44100, 16, 2, 3, 200, 25), kVelmora, "\\\\?\\gone", false,
       "Cannot open filter device (0/2)"},
      {"thread", "", MakeSettings(44100, 16, 2, 3, 200, 25), kVelmora, kSpeakers, true, "Cannot create thread (0/8)"},
      {"input start", "fault=start:in:1", MakeSettings(44100, 16, 2, 3, 200, 25), kVelmora, kSpeakers, false,
       "Cannot start input device (0/1117 - The request could not be performed because of an I/O device error.)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimOptions o;
    std::string error;
    ASSERT_TRUE(ParseSimOptions(c.sim, o, error)) << error;
    RepeaterRun r(o, 100);
    r.host.failThread = c.failThread;
    EXPECT_FALSE(r.engine.Start(c.s, c.in, c.out, 0x20));
    EXPECT_EQ(r.engine.LastErrorText(), c.error);
    if (std::string(c.what) != "mask") {  // the mask is checked before anything starts
      EXPECT_TRUE(r.engine.FinishStop());
    }
    EXPECT_EQ(r.sim.OpenPins(), 0);
    EXPECT_EQ(r.sim.LoadCount(), 0);
    EXPECT_FALSE(r.engine.state().running);
  }
}

TEST(Engine, ThreadErrorTexts) {
  ManualSimClock clock;
  SimKsAccess sim(clock, SimOptions{});
  TestHost host(clock, 0);
  RepeaterEngine e(sim, sim, sim, sim, host);
  EXPECT_EQ(e.ThreadErrorText(RM_POST_FAILED, kOutput, kSimErrVanished),
            "Out: Cannot post buffer (0/1167 - The device is not connected.)");
  EXPECT_EQ(e.ThreadErrorText(RM_POSITION_FAILED, kInput, 1234), "In: Cannot get buffer pos (0/1234)");
  EXPECT_EQ(e.ThreadErrorText(RM_START_FAILED, kOutput, kSimErrDevice).substr(0, 24), "Out: Cannot start device");
  EXPECT_EQ(e.ThreadErrorText(RM_RESULT_FAILED, kOutput, kSimErrDevice), "");
}

TEST(RingBuffer, PositionsAndFullFlag) {
  uint8_t mem[10] = {};
  RingBuffer r;
  r.Reset(mem, 10);
  EXPECT_TRUE(r.empty());
  const uint8_t data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(r.Put(data, 7), 7u);
  r.CommitRead(5);
  EXPECT_EQ(r.Readable(), 2u);
  EXPECT_EQ(r.Put(data, 12), 8u);  // cut to the free space, wrapping
  EXPECT_TRUE(r.full());
  EXPECT_EQ(r.Free(), 0u);
  Span a, b;
  r.ReadableSpans(a, b);
  EXPECT_EQ(a.length, 5u);  // 5..9
  EXPECT_EQ(b.length, 5u);  // 0..4
  EXPECT_EQ(a.data[0], 6);
  EXPECT_EQ(b.data[0], 4);
  r.CommitRead(100);
  EXPECT_TRUE(r.empty());
  EXPECT_EQ(r.ReadPos(), 5u);
  // A write commit that ends where the reader is only fills when it took all the free space.
  r.CommitWrite(10);
  EXPECT_TRUE(r.full());
  r.SetReadPos(5);  // a WaveRt device that has not moved: still full
  EXPECT_TRUE(r.full());
  r.SetReadPos(7);
  EXPECT_FALSE(r.full());
  EXPECT_EQ(r.Readable(), 8u);
  r.SetWritePos(7);
  EXPECT_TRUE(r.empty());
}

TEST(SimOptions, Parse) {
  SimOptions o;
  std::string error;
  ASSERT_TRUE(ParseSimOptions("capture=rt;record=Z:\\tmp\\out.raw;speed=out:50;fault=vanish:out:250", o, error));
  EXPECT_TRUE(o.captureRt);
  EXPECT_EQ(o.recordPath, "Z:\\tmp\\out.raw");
  EXPECT_EQ(o.speedPercent[kOutput], 50u);
  EXPECT_EQ(o.fault.kind, SimFaultKind::kVanish);
  EXPECT_EQ(o.fault.count, 250u);
  EXPECT_FALSE(ParseSimOptions("fault=melt:in:1", o, error));
  EXPECT_FALSE(ParseSimOptions("volume=3", o, error));
  EXPECT_TRUE(ParseSimOptions("1", o, error));
}

}  // namespace
}  // namespace velmora::repeater

#include "mmerepeater/core/relay_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "mmerepeater/core/device_choice.h"
#include "mmerepeater/core/tests/test_sounds.h"

namespace velmora::mmerepeater {
namespace {

constexpr uint32_t kBlock = 441, kCh = 2, kWakeMs = 10;

// Output devices as a sound server with a loopback lists them: an entry
// for the default sink, the loopback's own entry, the speakers.
const std::vector<std::wstring> kOutputs = {L"Default Sink", L"Velmora Virtual Audio", L"Speakers"};

std::string StateName(DeviceState s) {
  switch (s) {
    case DeviceState::kOpening: return "opening";
    case DeviceState::kChecking: return "checking";
    case DeviceState::kRunning: return "running";
    case DeviceState::kLost: return "lost";
    case DeviceState::kNone: return "none";
  }
  return "?";
}

// The devices around the machine: a capture that records the loopback (what
// other programs play there plus what any output that feeds the loopback
// played, one wake later) and outputs that play one block per wake. It
// carries out every action and counts recorded sound written into a
// device that feeds the loopback.
struct Rig {
  std::set<int> loops;                 // outputs that play into the loopback
  std::set<int> broken;                // outputs that cannot be opened
  bool captureBroken = false;
  test::SoundSource other{test::Sound::kSilence, -120, 44100, 1};
  RelayMachine m;
  uint32_t now = 0;
  bool capOpen = false, outOpen = false;
  int outDevice = kNoDevice;
  uint32_t held = 0;                   // frames the output holds
  std::deque<int16_t> queued;          // what the output holds, not played yet
  std::deque<int16_t> echo;            // what a looping output played, on its way back
  uint64_t soundIntoLoop = 0;          // frames of recorded sound written into the loopback
  uint64_t soundFrames = 0;            // frames of recorded sound written anywhere
  std::vector<std::string> log;        // the actions of the current step
  uint32_t latency = 0;                // the output's own delay after its padding
  uint32_t backlog = 0;                // recorded and not read yet, at each check
  std::vector<uint32_t> periods = {kBlock};  // frames the output plays a wake, in turn
  size_t period = 0;

  explicit Rig(int chosen = kWaveMapper, std::set<int> loopsTo = {kWaveMapper, 0}, RelayConfig config = {})
      : loops(std::move(loopsTo)), m(config, 0, kOutputs, chosen) {}

  void Note(std::string s) {
    if (log.empty() || log.back() != s) log.push_back(std::move(s));
  }
  void Carry(const RelayMachine::Actions& actions) {
    for (const RelayAction& a : actions) {
      switch (a.kind) {
        case RelayAction::Kind::kOpenCapture:
          Note("open-capture " + std::to_string(a.device));
          capOpen = !captureBroken;
          m.CaptureOpened(capOpen, now);
          break;
        case RelayAction::Kind::kCloseCapture:
          Note(std::string("close-capture") + (a.why ? " (stalled)" : ""));
          capOpen = false;
          break;
        case RelayAction::Kind::kOpenOutput:
          Note("open-output " + std::to_string(a.device));
          outOpen = broken.count(a.device) == 0;
          outDevice = a.device;
          held = 0;
          queued.clear();
          echo.clear();
          m.OutputOpened(outOpen, 8 * kBlock, latency, now);
          break;
        case RelayAction::Kind::kCloseOutput:
          Note("close-output " + std::to_string(a.device) + (a.why ? " (stalled)" : ""));
          outOpen = false;
          break;
        case RelayAction::Kind::kResetOutput:
          Note("reset-output " + std::to_string(a.device));
          EXPECT_TRUE(outOpen);
          held = 0;
          queued.clear();
          echo.clear();
          break;
        case RelayAction::Kind::kWrite:
          EXPECT_TRUE(outOpen);
          EXPECT_EQ(a.device, outDevice);
          Note(a.probe ? "probe" : "sound");
          held += a.frames;
          if (!a.probe) {
            soundFrames += a.frames;
            if (loops.count(outDevice)) soundIntoLoop += a.frames;
          }
          queued.insert(queued.end(), a.samples, a.samples + size_t(a.frames) * kCh);
          break;
      }
    }
  }

  // One wake of the audio thread. outputMoves / captureDelivers false: that
  // device stands still; outputFails / captureFails: its next call fails.
  struct Wake {
    bool captureDelivers = true, captureFails = false;
    bool outputMoves = true, outputFails = false;
  };
  void Step(const Wake& w) {
    now += kWakeMs;
    Carry(m.Tick(now));
    if (capOpen) {
      if (w.captureFails) {
        Carry(m.CaptureFailed(now));
      } else {
        if (w.captureDelivers) {
          std::vector<int16_t> packet(size_t(kBlock) * kCh);
          for (size_t f = 0; f < kBlock; ++f) {
            double v = other.Next();
            if (echo.size() >= kCh) {
              v += echo.front();
              echo.erase(echo.begin(), echo.begin() + kCh);
            }
            const int16_t s = int16_t(std::clamp(v, -32768.0, 32767.0));
            for (uint32_t c = 0; c < kCh; ++c) packet[f * kCh + c] = s;
          }
          m.Captured(packet.data(), kBlock);
        }
        Carry(m.CaptureChecked(backlog, now));
      }
    }
    if (outOpen) {
      if (w.outputMoves) {
        // A period played: into the loopback when this output loops.
        const uint32_t n = std::min(held, periods[period++ % periods.size()]);
        held -= n;
        const auto end = queued.begin() + std::min(queued.size(), size_t(n) * kCh);
        if (loops.count(outDevice)) echo.insert(echo.end(), queued.begin(), end);
        queued.erase(queued.begin(), end);
      }
      if (w.outputFails) Carry(m.OutputFailed(now));
      else Carry(m.OutputPadding(held, now));
    }
  }
  std::string State() const {
    const RelayReport r = m.Report();
    std::string s = "capture " + StateName(r.capture) + ", output " + StateName(r.output) + ", playing " +
                    std::to_string(r.playingDevice);
    if (r.rerouted) s += " rerouted";
    return s;
  }
};

std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& t : v) s += (s.empty() ? "" : ", ") + t;
  return s;
}

// One step of a sequence: `wakes` wakes of the kind given (a choice first
// when `choose` is set), then what the machine did in them (consecutive
// repeats once) and where it stands.
struct Step {
  int wakes;
  Rig::Wake wake;
  const char* did;
  const char* state;
  int choose = -3;  // -3: no new choice
  std::set<int> broken = {};
  bool captureBroken = false;
};

struct Sequence {
  const char* name;
  int chosen;
  std::set<int> loops;
  std::vector<Step> steps;
};

TEST(RelayMachine, EventSequences) {
  const Rig::Wake normal{}, outFails{true, false, true, true}, outStill{true, false, false, false},
      capFails{true, true, true, false}, capSilent{false, false, true, false};
  const Sequence cases[] = {
      {"nothing loops: the chosen output is checked, then gets the sound",
       kWaveMapper,
       {},
       {{1, normal, "open-capture 0, open-output -1, probe", "capture running, output checking, playing -1"},
        {100, normal, "probe, sound", "capture running, output running, playing -1"}}},
      {"the wave mapper and the default sink's entry loop: the speakers, the loopback's own entry passed over",
       kWaveMapper,
       {kWaveMapper, 0},
       {{250, normal,
         "open-capture 0, open-output -1, probe, close-output -1, open-output 0, probe, close-output 0, "
         "open-output 2, probe, sound",
         "capture running, output running, playing 2 rerouted"}}},
      {"the loopback's own entry chosen: never opened",
       1,
       {kWaveMapper, 0, 1},
       {{200, normal, "open-capture 0, open-output 0, probe, close-output 0, open-output 2, probe, sound",
         "capture running, output running, playing 2 rerouted"}}},
      {"every output loops: none is played to (the loopback's own entry is the last one tried)",
       kWaveMapper,
       {kWaveMapper, 0, 1, 2},
       {{300, normal,
         "open-capture 0, open-output -1, probe, close-output -1, open-output 0, probe, close-output 0, "
         "open-output 2, probe, close-output 2, open-output 1, probe, close-output 1",
         "capture running, output none, playing -2 rerouted"}}},
      {"an output error: closed, reopened a second later and checked again",
       2,
       {},
       {{100, normal, "open-capture 0, open-output 2, probe, sound", "capture running, output running, playing 2"},
        {1, outFails, "close-output 2", "capture running, output lost, playing 2"},
        {99, normal, "", "capture running, output lost, playing 2"},
        {100, normal, "open-output 2, probe, sound", "capture running, output running, playing 2"}}},
      {"an output that cannot be opened is tried about once a second",
       2,
       {},
       {{1, normal, "open-capture 0, open-output 2", "capture running, output lost, playing 2", -3, {2}},
        {99, normal, "", "capture running, output lost, playing 2", -3, {2}},
        {1, normal, "open-output 2", "capture running, output lost, playing 2", -3, {2}},
        {150, normal, "open-output 2, probe, sound", "capture running, output running, playing 2"}}},
      {"an output that stops moving is closed after a second, with the reason",
       2,
       {},
       {{100, normal, "open-capture 0, open-output 2, probe, sound", "capture running, output running, playing 2"},
        {99, outStill, "", "capture running, output running, playing 2"},
        {1, outStill, "close-output 2 (stalled)", "capture running, output lost, playing 2"}}},
      {"the capture fails while the output is checked: checked again from the start once it is back",
       kWaveMapper,
       {kWaveMapper},
       {{20, normal, "open-capture 0, open-output -1, probe", "capture running, output checking, playing -1"},
        {1, capFails, "close-capture, probe", "capture lost, output checking, playing -1"},
        {99, normal, "", "capture lost, output checking, playing -1"},
        // Back: the loop is heard and left.
        {200, normal, "open-capture 0, probe, close-output -1, open-output 0, probe, sound",
         "capture running, output running, playing 0 rerouted"}}},
      {"the output runs dry: emptied and started again, then primed afresh",
       2,
       {},
       {{100, normal, "open-capture 0, open-output 2, probe, sound", "capture running, output running, playing 2"},
        {5, capSilent, "reset-output 2", "capture running, output running, playing 2"},
        {10, normal, "sound", "capture running, output running, playing 2"}}},
      {"the capture stops delivering: closed after a second, with the reason",
       2,
       {},
       {{100, normal, "open-capture 0, open-output 2, probe, sound", "capture running, output running, playing 2"},
        {100, capSilent, "reset-output 2, close-capture (stalled)", "capture lost, output running, playing 2"}}},
      {"the capture lost and back after a clear verdict: the same output goes on, unchecked",
       2,
       {},
       {{100, normal, "open-capture 0, open-output 2, probe, sound", "capture running, output running, playing 2"},
        {1, capFails, "close-capture", "capture lost, output running, playing 2"},
        {99, normal, "reset-output 2", "capture lost, output running, playing 2"},  // dry meanwhile
        {20, normal, "open-capture 0, sound", "capture running, output running, playing 2"}}},
      {"no capture device opens: the output plays unchecked, and is checked once the capture opens",
       kWaveMapper,
       {kWaveMapper},
       {{10, normal, "open-capture 0, open-output -1", "capture lost, output running, playing -1", -3, {}, true},
        {200, normal, "open-capture 0, probe, close-output -1, open-output 0, probe, sound",
         "capture running, output running, playing 0 rerouted"}}},
      {"another choice: the output closed and the new one opened and checked at once",
       2,
       {},
       {{100, normal, "open-capture 0, open-output 2, probe, sound", "capture running, output running, playing 2"},
        {1, normal, "close-output 2, open-output -1, probe", "capture running, output checking, playing -1",
         kWaveMapper}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.chosen, c.loops);
    int n = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE("step " + std::to_string(++n));
      rig.log.clear();
      rig.broken = s.broken;
      rig.captureBroken = s.captureBroken;
      if (s.choose != -3) rig.Carry(rig.m.Choose(s.choose));
      for (int i = 0; i < s.wakes; ++i) rig.Step(s.wake);
      EXPECT_EQ(Join(rig.log), s.did);
      EXPECT_EQ(rig.State(), s.state);
    }
    EXPECT_EQ(rig.soundIntoLoop, 0u);
  }
}

// Sound already playing into the loopback when the repeater starts, of
// every kind and level: the outputs that loop are left and the speakers
// get the sound, and recorded sound never goes to a device that loops.
// (A guard that judged by level let loud sound through into the loopback,
// which then fed back on itself at full scale.)
TEST(RelayMachine, EchoGuardHoldsWhateverPlays) {
  using S = test::Sound;
  const struct {
    S sound;
    double dbfs;
  } sounds[] = {{S::kPink, -8}, {S::kPink, -16}, {S::kPink, -20}, {S::kPink, -30}, {S::kMusic, -8},
                {S::kMusic, -20}, {S::kSpeech, -10}, {S::kSpeech, -25}, {S::kSilence, -120}};
  const struct {
    const char* name;
    int chosen;
    int expect;
  } choices[] = {{"the wave mapper", kWaveMapper, 2}, {"the speakers", 2, 2}};
  for (const auto& snd : sounds) {
    for (const auto& ch : choices) {
      SCOPED_TRACE(std::string(test::SoundName(snd.sound)) + " at " + std::to_string(int(snd.dbfs)) + " dBFS, " +
                   ch.name);
      Rig rig(ch.chosen, {kWaveMapper, 0});
      rig.other = test::SoundSource(snd.sound, snd.dbfs, 44100, 3);
      for (int i = 0; i < 800; ++i) rig.Step({});  // 8 s
      EXPECT_EQ(rig.State(), "capture running, output running, playing 2" +
                                 std::string(ch.chosen == kWaveMapper ? " rerouted" : ""));
      EXPECT_EQ(rig.soundIntoLoop, 0u);
      EXPECT_GT(rig.soundFrames, 44100u * 3);  // the speakers got seconds of it
    }
  }
}

// The wizard's output test holds the repeater to the chosen output: one that
// is the loopback, or plays into it, stays silent instead of handing the
// sound to the speakers, so every device can be told apart by ear.
TEST(RelayMachine, ChosenOnlyPlaysNothingWhereTheChoiceLoops) {
  RelayConfig chosenOnly;
  chosenOnly.chosenOnly = true;
  const struct {
    const char* name;
    int chosen;
    const char* state;
  } cases[] = {
      {"the wave mapper (the default sink, the loopback)", kWaveMapper, "output none, playing -2 rerouted"},
      {"the server's default entry (the loopback)", 0, "output none, playing -2 rerouted"},
      {"the loopback itself", 1, "output none, playing -2 rerouted"},
      {"the speakers", 2, "output running, playing 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.chosen, {kWaveMapper, 0, 1}, chosenOnly);
    rig.other = test::SoundSource(test::Sound::kMusic, -12, 44100, 3);
    for (int i = 0; i < 500; ++i) rig.Step({});  // 5 s
    EXPECT_EQ(rig.State(), std::string("capture running, ") + c.state);
    EXPECT_EQ(rig.soundIntoLoop, 0u);
    EXPECT_EQ(rig.soundFrames > 0, c.chosen == 2);
    for (const std::string& action : rig.log) EXPECT_NE(action, "open-output 1") << "opened the loopback itself";
  }
  // A new choice starts again from it.
  Rig rig(1, {kWaveMapper, 0, 1}, chosenOnly);
  for (int i = 0; i < 100; ++i) rig.Step({});
  rig.Carry(rig.m.Choose(2));
  for (int i = 0; i < 300; ++i) rig.Step({});
  EXPECT_EQ(rig.State(), "capture running, output running, playing 2");
}

// A busy machine: the output stands still for a while once the probe has
// started, while the recording goes on. What was recorded meanwhile holds
// no probe (quiet then even looked clear at once), yet an output that loops
// must still be found out and never get the recorded sound.
TEST(RelayMachine, EchoGuardWaitsForAnOutputThatStandsStill) {
  using S = test::Sound;
  const struct {
    S sound;
    double dbfs;
  } sounds[] = {{S::kSilence, -120}, {S::kPink, -30}, {S::kMusic, -12}};
  const Rig::Wake still{true, false, false, false};
  for (const auto& snd : sounds) {
    SCOPED_TRACE(std::string(test::SoundName(snd.sound)) + " at " + std::to_string(int(snd.dbfs)) + " dBFS");
    Rig rig(kWaveMapper, {kWaveMapper, 0});
    rig.other = test::SoundSource(snd.sound, snd.dbfs, 44100, 3);
    for (int i = 0; i < 15; ++i) rig.Step({});    // the level heard, the probe going out
    for (int i = 0; i < 60; ++i) rig.Step(still);  // 0.6 s without a frame played
    for (int i = 0; i < 800; ++i) rig.Step({});
    EXPECT_EQ(rig.State(), "capture running, output running, playing 2 rerouted");
    EXPECT_EQ(rig.soundIntoLoop, 0u);
  }
}

double Ms(uint64_t frames) { return 1000.0 * double(frames) / 44100.0; }

// "Buffered" is the FIFO, what the output holds, the capture's unread
// backlog and the output's own latency, each only while its stream is open;
// what the output holds is counted from its positions, also when its
// periods are not our blocks (the probe's last blocks included).
TEST(RelayMachine, ReportsWhatIsBuffered) {
  Rig rig(2, {});
  rig.latency = 441;  // 10 ms
  rig.backlog = 882;  // 20 ms
  rig.periods = {400, 482, 441, 300, 582};
  bool checked = false, verdict = false;
  for (int i = 0; i < 300; ++i) {
    rig.Step({});
    const RelayReport r = rig.m.Report();
    if (r.output == DeviceState::kChecking) checked = true;
    if (r.output != DeviceState::kRunning) continue;
    // The wake of the verdict counts the probe's last blocks whole; from
    // the next wake on the positions tell.
    if (!verdict) {
      verdict = true;
      continue;
    }
    SCOPED_TRACE("wake " + std::to_string(i));
    ASSERT_NEAR(r.outputMs, Ms(rig.held), 1e-9);
    ASSERT_NEAR(r.bufferedMs, r.fifoMs + r.outputMs + 30.0, 1e-9);
    ASSERT_EQ(r.captureBacklogMs, 20u);
  }
  ASSERT_TRUE(checked);
  RelayReport r = rig.m.Report();
  ASSERT_EQ(r.output, DeviceState::kRunning);
  // The FIFO and the output's padding: about the 30 ms target.
  EXPECT_GE(r.fifoMs + r.outputMs, 20.0);
  EXPECT_LE(r.fifoMs + r.outputMs, 40.0);
  EXPECT_EQ(r.reprimes, 0u);
  EXPECT_EQ(r.drops, 0u);

  // The capture lost: its backlog is no longer waiting anywhere.
  rig.Step({true, true, true, false});
  r = rig.m.Report();
  ASSERT_EQ(r.capture, DeviceState::kLost);
  EXPECT_EQ(r.captureBacklogMs, 0u);
  EXPECT_NEAR(r.bufferedMs, r.fifoMs + r.outputMs + 10.0, 1e-9);

  // Back, then the output lost while the capture goes on: nothing waits to
  // be played, and no stale sound gathers for the next output.
  for (int i = 0; i < 150; ++i) rig.Step({});
  ASSERT_EQ(rig.m.Report().capture, DeviceState::kRunning);
  rig.Step({true, false, true, true});
  for (int i = 0; i < 50; ++i) {
    rig.Step({});
    r = rig.m.Report();
    ASSERT_EQ(r.output, DeviceState::kLost);
    ASSERT_EQ(r.outputMs, 0.0);
    ASSERT_LE(r.fifoMs, Ms(kBlock));  // this wake's packet at most
    ASSERT_NEAR(r.bufferedMs, r.fifoMs + 20.0, 1e-9);
  }
}

}  // namespace
}  // namespace velmora::mmerepeater

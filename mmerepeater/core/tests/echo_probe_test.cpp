#include "mmerepeater/core/echo_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "mmerepeater/core/tests/test_sounds.h"

namespace velmora::mmerepeater {
namespace {

constexpr uint32_t kRate = 44100, kCh = 2;
constexpr size_t kBlock = 441;

// What the capture side records while the probe plays: the probe coming
// back after `delayFrames` at `gain` (0: not at all; `smeared`: through a
// resampler's low-pass), on top of sound from some other program at `dbfs`
// rms. The capture misses the first `lostFrames` of the loop (it started
// after the output) and hands its sound over only from block `lateBlocks`
// on, all that was held back at once.
struct Loop {
  size_t delayFrames = 0;
  double gain = 0.0;
  test::Sound sound = test::Sound::kSilence;
  double dbfs = -120.0;
  size_t lostFrames = 0;
  int lateBlocks = 0;
  bool smeared = false;
};

struct Outcome {
  EchoProbe::Verdict verdict;
  double seconds;  // of recorded sound until the verdict
  int16_t level;   // the probe's level at the end
};

Outcome Listen(const Loop& loop, double maxSeconds = 20.0) {
  EchoProbe probe(kRate, kCh);
  test::SoundSource other(loop.sound, loop.dbfs, kRate, 7);
  std::vector<int16_t> played, out(kBlock * kCh), held;
  size_t frame = 0;
  int b = 0;
  const int maxBlocks = int(maxSeconds * kRate / kBlock);
  for (; b < maxBlocks && probe.Decide() == EchoProbe::Verdict::kListening; ++b) {
    probe.FillOutput(out.data(), kBlock);
    played.insert(played.end(), out.begin(), out.end());
    for (size_t f = 0; f < kBlock; ++f, ++frame) {
      const double bg = other.Next();
      if (frame < loop.lostFrames) continue;
      double back = 0.0;
      if (loop.gain > 0.0 && frame >= loop.delayFrames + 2) {
        const size_t at = frame - loop.delayFrames;
        // Linear interpolation half way between samples: the dullest
        // resampler there is.
        back = loop.smeared ? 0.5 * played[(at - 1) * kCh] + 0.5 * played[at * kCh] : played[at * kCh];
        back *= loop.gain;
      }
      const int16_t v = int16_t(std::clamp(std::lround(back + bg), -32768L, 32767L));
      for (uint32_t c = 0; c < kCh; ++c) held.push_back(v);
    }
    if (b >= loop.lateBlocks) {
      probe.OnCaptured(held.data(), held.size() / kCh);
      held.clear();
    }
  }
  return {probe.Decide(), double(b) * kBlock / kRate, probe.Level()};
}

TEST(EchoProbe, HearsItsOwnProbeOnlyWhenTheOutputFeedsTheLoopback) {
  using V = EchoProbe::Verdict;
  using S = test::Sound;
  const struct {
    const char* name;
    Loop loop;
    V want;
    double maxSeconds;
  } cases[] = {
      {"loop at full level, 50 ms", {2205, 1.0}, V::kEcho, 0.6},
      {"loop at a quarter level, 200 ms", {8820, 0.25}, V::kEcho, 0.8},
      {"loop through a resampler", {2205, 1.0, S::kSilence, -120, 0, 0, true}, V::kEcho, 0.6},
      {"loop under quiet other sound", {4410, 1.0, S::kPink, -50}, V::kEcho, 0.8},
      {"capture started late: the probe's start is lost", {441, 1.0, S::kSilence, -120, 1500}, V::kEcho, 0.8},
      {"capture hands over 1 s late: waits for it", {441, 1.0, S::kSilence, -120, 0, 100}, V::kEcho, 1.6},
      {"no loop, silence", {}, V::kClear, 0.6},
      {"no loop, quiet other sound", {0, 0.0, S::kPink, -50}, V::kClear, 1.0},
      {"no loop, capture 1 s late: not clear before it delivered", {0, 0.0, S::kSilence, -120, 0, 100}, V::kClear, 1.6},
      // Beyond the longest loop delay looked for: the limit of the check.
      {"loop longer than the listening: not seen", {26460, 1.0}, V::kClear, 0.6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Listen(c.loop);
    EXPECT_EQ(o.verdict, c.want);
    EXPECT_LE(o.seconds, c.maxSeconds);
  }
}

// Sound far louder than the probe, of every kind, playing into the loopback
// while the output is checked: the loop must still be found, and an output
// that does not loop must still be called clear, within seconds. A level
// threshold lets the loopback through here (it took loud sound for "cannot
// tell" and then played into it).
TEST(EchoProbe, DecidesUnderLoudSoundOfEveryKind) {
  using V = EchoProbe::Verdict;
  using S = test::Sound;
  const S sounds[] = {S::kPink, S::kMusic, S::kSpeech};
  const double levels[] = {-8, -16, -20, -30, -40};
  for (S sound : sounds) {
    for (double db : levels) {
      for (double gain : {0.0, 1.0, 0.5}) {
        SCOPED_TRACE(std::string(test::SoundName(sound)) + " at " + std::to_string(int(db)) + " dBFS, loop gain " +
                     std::to_string(gain));
        const Outcome o = Listen({2205 + 37, gain, sound, db, 0, 0, gain == 0.5});
        EXPECT_EQ(o.verdict, gain > 0 ? V::kEcho : V::kClear);
        EXPECT_LE(o.seconds, gain > 0 ? 1.5 : 4.0);
        // Under the sound, never above it: the probe is not what the user hears.
        EXPECT_LE(20 * std::log10(double(o.level) / 32768.0), std::max(db - 10.0, -49.0));
      }
    }
  }
}

TEST(EchoProbe, ListensBeforePlayingAndResetStartsOver) {
  EchoProbe probe(kRate, kCh);
  std::vector<int16_t> out(kBlock * kCh, 1);
  probe.FillOutput(out.data(), kBlock);
  for (int16_t v : out) EXPECT_EQ(v, 0);  // the level is measured first
  // One period of quiet sound: the probe starts at its faintest.
  std::vector<int16_t> quiet(EchoProbe::kPeriodFrames * kCh, 0);
  probe.OnCaptured(quiet.data(), EchoProbe::kPeriodFrames);
  probe.FillOutput(out.data(), kBlock);
  int peak = 0;
  for (int16_t v : out) peak = std::max(peak, std::abs(int(v)));
  EXPECT_EQ(peak, EchoProbe::kMinLevel);
  std::vector<int16_t> first(out);
  probe.Reset();
  EXPECT_EQ(probe.Level(), 0);
  probe.OnCaptured(quiet.data(), EchoProbe::kPeriodFrames);
  probe.FillOutput(out.data(), kBlock);
  EXPECT_EQ(out, first);  // the same sequence from its start
  EXPECT_EQ(probe.Decide(), EchoProbe::Verdict::kListening);
}

}  // namespace
}  // namespace velmora::mmerepeater

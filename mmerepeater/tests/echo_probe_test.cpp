#include "mmerepeater/core/echo_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmora::mmerepeater {
namespace {

constexpr uint32_t kRate = 44100, kCh = 2;

// What the capture side records while the probe plays: the probe coming
// back after `delayFrames` at `gain` (0: not at all), on top of a tone of
// amplitude `tone` from some other program.
EchoProbe::Verdict Listen(size_t delayFrames, double gain, double tone, bool* decidedInTime = nullptr) {
  EchoProbe probe(kRate, kCh);
  const size_t block = 441;
  std::vector<int16_t> played, out(block * kCh), rec(block * kCh);
  EchoProbe::Verdict v = EchoProbe::Verdict::kListening;
  size_t frame = 0;
  for (int b = 0; b < 200 && v == EchoProbe::Verdict::kListening; ++b) {
    probe.FillOutput(out.data(), block);
    played.insert(played.end(), out.begin(), out.end());
    for (size_t f = 0; f < block; ++f, ++frame) {
      const double back = frame >= delayFrames ? gain * played[(frame - delayFrames) * kCh] : 0.0;
      const double other = tone * std::sin(2 * M_PI * 440.0 * double(frame) / kRate);
      for (uint32_t c = 0; c < kCh; ++c) rec[f * kCh + c] = int16_t(std::lround(back + other));
    }
    probe.OnCaptured(rec.data(), block);
    v = probe.Decide(uint32_t(b + 1) * 10);
    if (decidedInTime) *decidedInTime = b <= int(EchoProbe::kListenMs / 10);
  }
  return v;
}

TEST(EchoProbe, HearsItsOwnProbeOnlyWhenTheOutputFeedsTheLoopback) {
  using V = EchoProbe::Verdict;
  const struct {
    const char* name;
    size_t delay;
    double gain, tone;
    V want;
  } cases[] = {
      {"loop at full level, 50 ms", 2205, 1.0, 0.0, V::kEcho},
      {"loop at a quarter level, 300 ms", 13230, 0.25, 0.0, V::kEcho},
      {"loop under quiet other sound", 4410, 1.0, 150.0, V::kEcho},
      {"no loop, silence", 0, 0.0, 0.0, V::kClear},
      {"no loop, quiet other sound", 0, 0.0, 1000.0, V::kClear},
      {"no loop, loud other sound: cannot tell", 0, 0.0, 20000.0, V::kTooLoud},
      {"loop longer than the listening: not seen", 26460, 1.0, 0.0, V::kClear},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool inTime = false;
    EXPECT_EQ(Listen(c.delay, c.gain, c.tone, &inTime), c.want);
    EXPECT_TRUE(inTime);
  }
}

TEST(EchoProbe, ResetPlaysTheProbeAgainAndForgetsWhatWasHeard) {
  EchoProbe probe(kRate, kCh);
  std::vector<int16_t> first(EchoProbe::kProbeFrames * kCh), again(first.size()), tail(64 * kCh, 1);
  probe.FillOutput(first.data(), EchoProbe::kProbeFrames);
  probe.FillOutput(tail.data(), 64);
  for (int16_t v : tail) EXPECT_EQ(v, 0);  // silence after the probe
  int peak = 0;
  for (int16_t v : first) peak = std::max(peak, std::abs(int(v)));
  EXPECT_EQ(peak, EchoProbe::kLevel);
  probe.Reset();
  probe.FillOutput(again.data(), EchoProbe::kProbeFrames);
  EXPECT_EQ(first, again);
  // Recorded before the probe went out: ignored.
  EchoProbe fresh(kRate, kCh);
  std::vector<int16_t> loud(44100 * kCh, 30000);
  fresh.OnCaptured(loud.data(), 44100);
  EXPECT_EQ(fresh.Decide(0), EchoProbe::Verdict::kListening);
}

}  // namespace
}  // namespace velmora::mmerepeater

#include "mmerepeater/core/echo_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmora::mmerepeater {
namespace {

constexpr uint32_t kRate = 44100, kCh = 2;

// What the capture side records while the probe plays: the probe coming
// back after `delayFrames` at `gain` (0: not at all), on top of a tone of
// amplitude `tone` from some other program. The capture misses the first
// `lostFrames` of the loop (it started after the output) and hands its sound
// over only from block `lateBlocks` on, all that was held back at once.
// `blocksTaken` tells after how many 10 ms blocks the verdict came.
struct Loop {
  size_t delayFrames = 0;
  double gain = 0.0, tone = 0.0;
  size_t lostFrames = 0;
  int lateBlocks = 0;
};

EchoProbe::Verdict Listen(const Loop& loop, int* blocksTaken) {
  EchoProbe probe(kRate, kCh);
  const size_t block = 441;
  std::vector<int16_t> played, out(block * kCh), held;
  EchoProbe::Verdict v = EchoProbe::Verdict::kListening;
  size_t frame = 0;
  int b = 0;
  for (; b < 300 && v == EchoProbe::Verdict::kListening; ++b) {
    probe.FillOutput(out.data(), block);
    played.insert(played.end(), out.begin(), out.end());
    for (size_t f = 0; f < block; ++f, ++frame) {
      if (frame < loop.lostFrames) continue;
      const double back = frame >= loop.delayFrames ? loop.gain * played[(frame - loop.delayFrames) * kCh] : 0.0;
      const double other = loop.tone * std::sin(2 * M_PI * 440.0 * double(frame) / kRate);
      for (uint32_t c = 0; c < kCh; ++c) held.push_back(int16_t(std::lround(back + other)));
    }
    if (b >= loop.lateBlocks) {
      probe.OnCaptured(held.data(), held.size() / kCh);
      held.clear();
    }
    v = probe.Decide();
  }
  *blocksTaken = b;
  return v;
}

TEST(EchoProbe, HearsItsOwnProbeOnlyWhenTheOutputFeedsTheLoopback) {
  using V = EchoProbe::Verdict;
  // Blocks of sound a clear verdict needs: both copies and the loop delay.
  const int needBlocks = int((EchoProbe::kRepeats * EchoProbe::kProbeFrames + kRate * EchoProbe::kPathMs / 1000 + 440) / 441);
  const struct {
    const char* name;
    Loop loop;
    V want;
    int maxBlocks;
  } cases[] = {
      {"loop at full level, 50 ms", {2205, 1.0}, V::kEcho, 15},
      {"loop at a quarter level, 200 ms", {8820, 0.25}, V::kEcho, 30},
      {"loop under quiet other sound", {4410, 1.0, 150.0}, V::kEcho, 20},
      {"capture started late: the probe's start is lost", {441, 1.0, 0.0, 1500}, V::kEcho, 20},
      {"capture hands over 1 s late: waits for it", {441, 1.0, 0.0, 0, 100}, V::kEcho, 101},
      {"no loop, silence", {}, V::kClear, needBlocks},
      {"no loop, quiet other sound", {0, 0.0, 1000.0}, V::kClear, needBlocks},
      {"no loop, capture 1 s late: not clear before it delivered", {0, 0.0, 0.0, 0, 100}, V::kClear, 101},
      {"no loop, loud other sound: cannot tell", {0, 0.0, 20000.0}, V::kTooLoud, needBlocks},
      {"loop longer than the listening: not seen", {26460, 1.0}, V::kClear, needBlocks},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int blocks = 0;
    EXPECT_EQ(Listen(c.loop, &blocks), c.want);
    EXPECT_LE(blocks, c.maxBlocks);
  }
}

TEST(EchoProbe, ResetPlaysTheProbeAgainAndForgetsWhatWasHeard) {
  EchoProbe probe(kRate, kCh);
  const size_t probeFrames = EchoProbe::kRepeats * EchoProbe::kProbeFrames;
  std::vector<int16_t> first(probeFrames * kCh), again(first.size()), tail(64 * kCh, 1);
  probe.FillOutput(first.data(), probeFrames);
  probe.FillOutput(tail.data(), 64);
  for (int16_t v : tail) EXPECT_EQ(v, 0);  // silence after the probe
  int peak = 0;
  for (int16_t v : first) peak = std::max(peak, std::abs(int(v)));
  EXPECT_EQ(peak, EchoProbe::kLevel);
  probe.Reset();
  probe.FillOutput(again.data(), probeFrames);
  EXPECT_EQ(first, again);
  // Recorded before the probe went out: ignored.
  EchoProbe fresh(kRate, kCh);
  std::vector<int16_t> loud(44100 * kCh, 30000);
  fresh.OnCaptured(loud.data(), 44100);
  EXPECT_EQ(fresh.Decide(), EchoProbe::Verdict::kListening);
  EXPECT_EQ(fresh.HeardFrames(), 0u);
}

}  // namespace
}  // namespace velmora::mmerepeater

// The capture core between a captured sound and the analysis: the block
// feeder, the delay from the output's latency, the silence clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/capture/auto_delay.h"
#include "engine/core/capture/block_feeder.h"
#include "engine/core/capture/silence_clock.h"
#include "engine/core/engine_values.h"

namespace velmora::engine {
namespace {

// ---- the block feeder -----------------------------------------------------------

// Both hosts' shapes: the Linux daemon's 882-sample chunks without a flush,
// the Windows engine's 4400-sample chunks flushed in whole 110-sample blocks
// after every piece. Whatever the split, the same bytes come out in order,
// in the host's pieces, and only a partial block waits.
TEST(BlockFeeder, CutsAnySplitIntoTheHostsPiecesInOrder) {
  struct Shape {
    std::size_t chunk, block;
    bool flush;
  } shapes[] = {{882, 882, false}, {4400, 110, true}};
  for (const Shape& shape : shapes) {
    std::vector<std::uint8_t> sound(2 * shape.chunk * 5 + 301);  // an odd byte at the end
    for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    for (std::size_t piece : {std::size_t{1}, std::size_t{219}, std::size_t{440}, 2 * shape.chunk - 1,
                              2 * shape.chunk, std::size_t{5000}, sound.size()}) {
      SCOPED_TRACE("chunk " + std::to_string(shape.chunk) + ", pieces of " + std::to_string(piece));
      BlockFeeder feeder(shape.chunk, shape.block);
      std::vector<std::uint8_t> out;
      auto sink = [&](const std::uint8_t* c, std::size_t bytes) {
        EXPECT_LE(bytes, 2 * shape.chunk);
        EXPECT_EQ(bytes % (2 * shape.block), 0u);
        out.insert(out.end(), c, c + bytes);
      };
      for (std::size_t at = 0; at < sound.size(); at += piece) {
        feeder.Append(sound.data() + at, std::min(piece, sound.size() - at), sink);
        if (shape.flush) feeder.Flush(sink);
      }
      const std::size_t whole = (sound.size() / 2 / shape.block) * shape.block;
      const std::size_t expected = shape.flush ? whole : 5 * shape.chunk;
      EXPECT_EQ(out.size(), 2 * expected);
      EXPECT_TRUE(std::equal(out.begin(), out.end(), sound.begin()));
      EXPECT_EQ(feeder.pendingSamples(), sound.size() / 2 - expected);
    }
  }
}

TEST(BlockFeeder, ZerosJoinTheSoundAndResetDropsAPartialBlock) {
  BlockFeeder feeder(440, 110);
  std::vector<std::int16_t> out;
  auto sink = [&](const std::uint8_t* c, std::size_t bytes) {
    const auto* s = reinterpret_cast<const std::int16_t*>(c);
    out.insert(out.end(), s, s + bytes / 2);
  };
  const std::vector<std::int16_t> tone(100, 1000);
  feeder.Append(reinterpret_cast<const std::uint8_t*>(tone.data()), 2 * tone.size(), sink);
  feeder.AppendZeros(500, sink);  // 600 in all: one chunk of 440 goes on at once
  ASSERT_EQ(out.size(), 440u);
  EXPECT_EQ(out[99], 1000);
  EXPECT_EQ(out[100], 0);
  feeder.Flush(sink);  // one whole block of the 160 left
  EXPECT_EQ(out.size(), 550u);
  EXPECT_EQ(feeder.pendingSamples(), 50u);
  feeder.Reset();  // the stream went: its partial block is not joined to the next one's sound
  feeder.Append(reinterpret_cast<const std::uint8_t*>(tone.data()), 2 * tone.size(), sink);
  feeder.AppendZeros(10, sink);
  feeder.Flush(sink);
  ASSERT_EQ(out.size(), 660u);
  EXPECT_EQ(out[550], 1000);
  EXPECT_EQ(out[650], 0);
}

// ---- the delay from the output's latency -----------------------------------------

TEST(AutoDelay, WindowsUnitsToTheNearestTick) {
  struct Lat {
    std::int64_t us;
    int lag, units;
  } lats[] = {{0, 0, 0}, {9000, 0, 0}, {11000, 0, 1}, {200000, 0, 10}, {200000, 40, 8},
              {30000, 40, 0}, {100000000, 0, kMaxDelayUnits}};
  for (const Lat& l : lats) EXPECT_EQ(AutoDelayUnits(l.us, l.lag), l.units) << l.us << " us, lag " << l.lag;
}

TEST(AutoDelay, LinuxHoldInMillisecondsLessTheLag) {
  struct Case {
    std::int64_t latencyUs;
    int lagMs, current, hold;
  } cases[] = {
      {200000, 14, -1, 186},
      {0, 14, -1, 0},  // never negative
      {10000, 14, -1, 0},
      {14600, 14, -1, 1},  // to the nearest millisecond
      {190000, 14, 180, 180},  // 176: readings wandering about it keep it
      {195000, 14, 186, 186},  // 181
      {190000, 14, 185, 176},  // 9 ms off: moves
      {40000, 14, 186, 26},    // a faster output: straight back
      {5000000, 0, -1, kMaxHoldMs},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HoldMsFor(HoldUs(c.latencyUs, c.lagMs), c.current), c.hold)
        << c.latencyUs << " us, lag " << c.lagMs << ", now " << c.current;
}

TEST(AutoDelay, WholeTicksOfTheHostsTick) {
  // The Linux daemon's tick is its 882-sample chunk (20 ms), the Windows
  // engine's 880 samples: the same delay can be a different number of ticks.
  const struct {
    std::int64_t us;
    double tickUs;
    int units;
  } cases[] = {{10000, 20000.0, 1}, {9000, 20000.0, 0}, {30000, 20000.0, 2}, {100000, 20000.0, 5},
               {3950000, 20000.0, kMaxDelayUnits}, {3950000, kTickUs, kMaxDelayUnits}, {-5000, kTickUs, 0},
               {1970000, kTickUs, 99}, {1970000, 20000.0, 99}, {2007000, kTickUs, 101}, {2007000, 20000.0, 100}};
  for (const auto& c : cases) EXPECT_EQ(DelayUnitsFor(c.us, c.tickUs), c.units) << c.us << " us / " << c.tickUs;
}

// ---- the silence clock --------------------------------------------------------

TEST(SilenceClock, OwesTheTimeWithoutSoundOnceAGapPassesTheSlack) {
  struct Step {
    char what;  // 'a' sound arrived, 'w' a wake without sound
    uint64_t ms;
    uint32_t owed;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"late packets within the slack owe nothing", {{'w', 10, 0}, {'w', 39, 0}, {'a', 39, 0}, {'w', 70, 0}}},
      {"the whole gap once it passed the slack, then every wake",
       {{'w', 20, 0}, {'w', 45, 1984}, {'w', 55, 441}, {'w', 65, 441}, {'w', 66, 44}}},
      {"sound again brings the slack back",
       {{'w', 50, 2205}, {'a', 60, 0}, {'w', 90, 0}, {'w', 110, 2205}}},
      {"a gap of hours counts as five seconds", {{'w', 3600000, 220500}, {'w', 3600010, 441}}},
      {"a gap of exactly the slack is owed whole", {{'w', 40, 1764}, {'w', 41, 44}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SilenceClock clock;
    clock.Restart(0);
    for (const Step& s : c.steps) {
      if (s.what == 'a') {
        clock.AudioArrived(s.ms * 1000);
      } else {
        EXPECT_EQ(clock.ZerosOwed(s.ms * 1000), s.owed) << "at " << s.ms << " ms";
      }
    }
  }
}

// Wakes come at whatever spacing the platform gives; however they fall, the
// zeros owed over a silence add up to the silence's length at 44100 Hz, to
// the frame, with no fraction lost or counted twice between wakes.
TEST(SilenceClock, OwesTheSilencesLengthToTheFrameOverIrregularWakes) {
  for (const uint64_t seed : {1u, 7u, 12345u}) {
    SCOPED_TRACE(seed);
    SilenceClock clock;
    clock.Restart(0);
    uint64_t state = seed, now = 0, owed = 0;
    const uint64_t first = 50000;  // past the slack: the whole gap is owed
    owed += clock.ZerosOwed(now = first);
    for (int i = 0; i < 20000; ++i) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      now += 1 + (state >> 33) % 23017;  // 1 us to 23 ms, rarely a round figure
      owed += clock.ZerosOwed(now);
    }
    EXPECT_EQ(owed, now * 44100 / 1000000);
  }
}

}  // namespace
}  // namespace velmora::engine

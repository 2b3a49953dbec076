#include "mmerepeater/core/relay_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace velmora::mmerepeater;

namespace {

RelayConfig Mono(uint32_t block = 10) {
  RelayConfig c;
  c.sampleRate = 1000;  // 1 frame per ms keeps the arithmetic readable
  c.channels = 1;
  c.blockFrames = block;
  c.outBuffers = 8;
  c.targetBlocks = 3;
  c.highBlocks = 7;
  c.fifoBlocks = 16;
  return c;
}

// A counting signal: frame n carries n (mod 30000), so any loss, repeat or
// reordering shows as a jump.
struct Counter {
  int next = 0;
  std::vector<int16_t> Make(size_t frames, uint32_t channels) {
    std::vector<int16_t> v;
    for (size_t i = 0; i < frames; ++i) {
      for (uint32_t c = 0; c < channels; ++c) v.push_back(int16_t(next + int(c) * 1000));
      next = (next + 1) % 30000;
    }
    return v;
  }
};

// Two clocks: the capture produces one block every `captureMs`, the device
// finishes one queued block every `playMs`. Steps in 0.1 ms ticks.
struct Sim {
  RelayCore core;
  Counter gen;
  std::vector<int16_t> block;
  double captureMs, playMs, tCap = 0, tPlay = 0, now = 0;
  double stallAt = -1, stallMs = 0;  // the device stands still this long once
  uint32_t burst = 1;                // blocks the capture hands over at once
  size_t maxQueued = 0, minQueuedRunning = ~size_t(0);
  int expect = -1;
  int discontinuities = 0;

  Sim(const RelayConfig& c, double cap, double play) : core(c), block(c.blockFrames * c.channels), captureMs(cap), playMs(play) {}

  void Pull() {
    while (core.NextBlock(block.data())) {
      for (size_t i = 0; i < core.Config().blockFrames; ++i) {
        int v = block[i * core.Config().channels];
        if (expect >= 0 && v != expect) ++discontinuities;
        expect = (v + 1) % 30000;
      }
    }
  }
  void Run(double ms) {
    for (double t = 0; t < ms; t += 0.1) {
      now += 0.1;
      tCap += 0.1;
      if (now < stallAt || now >= stallAt + stallMs) tPlay += 0.1;
      if (tCap >= captureMs * burst) {
        tCap -= captureMs * burst;
        auto data = gen.Make(core.Config().blockFrames * burst, core.Config().channels);
        core.OnCaptured(data.data(), core.Config().blockFrames * burst);
        maxQueued = std::max(maxQueued, core.QueuedFrames());
      }
      if (tPlay >= playMs) {
        tPlay -= playMs;
        if (core.DeviceQueued() > 0) core.OnPlayed();
      }
      Pull();
      if (!core.Priming()) minQueuedRunning = std::min(minQueuedRunning, core.QueuedFrames());
    }
  }
};

}  // namespace

TEST(RelayCore, PrimesWithTheTargetThenPassesEverySampleInOrder) {
  RelayConfig c = Mono();
  c.channels = 2;
  RelayCore core(c);
  Counter gen;
  std::vector<int16_t> out(c.blockFrames * 2);
  // Short, odd-sized captures: the FIFO must join them into whole blocks.
  auto feed = [&](size_t frames) {
    auto d = gen.Make(frames, 2);
    core.OnCaptured(d.data(), frames);
  };
  feed(7);
  feed(22);
  EXPECT_FALSE(core.NextBlock(out.data())) << "29 frames are less than the 30 of the target";
  EXPECT_TRUE(core.Priming());
  feed(1);
  int expect = 0;
  int handed = 0;
  while (core.NextBlock(out.data())) {
    ++handed;
    for (size_t i = 0; i < c.blockFrames; ++i) {
      ASSERT_EQ(out[2 * i], expect);
      ASSERT_EQ(out[2 * i + 1], expect + 1000);
      ++expect;
    }
  }
  EXPECT_EQ(handed, 3);
  // Run long enough for the ring to wrap many times.
  for (int round = 0; round < 200; ++round) {
    feed(3);
    feed(7);
    core.OnPlayed();
    ASSERT_TRUE(core.NextBlock(out.data()));
    for (size_t i = 0; i < c.blockFrames; ++i) {
      ASSERT_EQ(out[2 * i], expect % 30000) << "round " << round;
      expect = (expect + 1) % 30000;
    }
  }
  EXPECT_EQ(core.Stats().droppedFrames, 0u);
  EXPECT_EQ(core.Stats().reprimes, 0u);
  EXPECT_EQ(core.QueuedFrames(), 30u);
}

TEST(RelayCore, DeviceHoldingTheTargetHoldsBlocksBackWithoutLosingThem) {
  RelayConfig c = Mono();
  c.targetBlocks = 2;
  c.highBlocks = 6;
  RelayCore core(c);
  Counter gen;
  std::vector<int16_t> out(c.blockFrames);
  auto d = gen.Make(40, 1);
  core.OnCaptured(d.data(), 40);
  EXPECT_TRUE(core.NextBlock(out.data()));
  EXPECT_TRUE(core.NextBlock(out.data()));
  EXPECT_FALSE(core.NextBlock(out.data())) << "the device holds the target at most";
  EXPECT_FALSE(core.Priming()) << "a full device is not a dry one";
  core.OnPlayed();
  ASSERT_TRUE(core.NextBlock(out.data()));
  EXPECT_EQ(out[0], 20);
}

TEST(RelayCore, RunningDryPrimesAgainWithTheFullTarget) {
  RelayCore core(Mono());
  Counter gen;
  std::vector<int16_t> out(10);
  auto d = gen.Make(30, 1);
  core.OnCaptured(d.data(), 30);
  while (core.NextBlock(out.data())) {
  }
  for (int i = 0; i < 3; ++i) core.OnPlayed();
  EXPECT_FALSE(core.NextBlock(out.data()));
  EXPECT_TRUE(core.Priming());
  EXPECT_EQ(core.Stats().reprimes, 1u);
  d = gen.Make(20, 1);
  core.OnCaptured(d.data(), 20);
  EXPECT_FALSE(core.NextBlock(out.data())) << "two blocks are short of the target of three";
  d = gen.Make(10, 1);
  core.OnCaptured(d.data(), 10);
  int n = 0;
  while (core.NextBlock(out.data())) ++n;
  EXPECT_EQ(n, 3);
  EXPECT_EQ(core.Stats().reprimes, 1u) << "a dry spell counts once";
}

TEST(RelayCore, DriftRuleDropsTheOldestInputBackToTheTarget) {
  RelayCore core(Mono());
  Counter gen;
  std::vector<int16_t> out(10);
  // Nothing plays while the capture delivers 8 blocks: past the high bound of 7.
  for (int i = 0; i < 7; ++i) {
    auto d = gen.Make(10, 1);
    core.OnCaptured(d.data(), 10);
  }
  EXPECT_EQ(core.Stats().drops, 0u);
  auto d = gen.Make(10, 1);
  core.OnCaptured(d.data(), 10);
  EXPECT_EQ(core.Stats().drops, 1u);
  EXPECT_EQ(core.QueuedFrames(), 30u);
  EXPECT_EQ(core.Stats().droppedFrames, 50u);
  ASSERT_TRUE(core.NextBlock(out.data()));
  EXPECT_EQ(out[0], 50) << "the newest sound is kept";
}

TEST(RelayCore, BurstLargerThanTheFifoKeepsItsNewestPart) {
  RelayConfig c = Mono();
  RelayCore core(c);
  Counter gen;
  auto d = gen.Make(1000, 1);  // FIFO holds 160 frames
  core.OnCaptured(d.data(), 1000);
  EXPECT_EQ(core.QueuedFrames(), 30u);
  std::vector<int16_t> out(10);
  ASSERT_TRUE(core.NextBlock(out.data()));
  EXPECT_EQ(out[0], 970);
  EXPECT_EQ(core.Stats().droppedFrames, 970u);
  core.OnCaptured(nullptr, 5);  // ignored
  EXPECT_EQ(core.Stats().capturedFrames, 1000u);
}

TEST(RelayCore, RestartForgetsQueuedSoundAndPrimesAgain) {
  RelayCore core(Mono());
  Counter gen;
  std::vector<int16_t> out(10);
  auto d = gen.Make(50, 1);
  core.OnCaptured(d.data(), 50);
  ASSERT_TRUE(core.NextBlock(out.data()));
  core.Restart(0);
  EXPECT_TRUE(core.Priming());
  EXPECT_EQ(core.QueuedFrames(), 0u);
  d = gen.Make(30, 1);
  core.OnCaptured(d.data(), 30);
  ASSERT_TRUE(core.NextBlock(out.data()));
  EXPECT_EQ(out[0], 50);
}

// Ten simulated minutes for each pair of clocks: the latency must stay
// bounded (no drift), the sound continuous except where the rule acts, and
// the rule must act only as often as the clock difference demands.
TEST(RelayCore, LatencyStaysBoundedOverTenMinutesOfClockDrift) {
  struct Case {
    const char* name;
    double captureMs, playMs;
    bool expectDrops, expectReprimes;
  } cases[] = {
      {"same clock", 10.0, 10.0, false, false},
      {"capture 0.1% fast", 10.0 / 1.001, 10.0, true, false},
      {"capture 1% fast", 10.0 / 1.01, 10.0, true, false},
      {"capture 1% slow", 10.0 / 0.99, 10.0, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RelayConfig c = Mono();
    Sim sim(c, k.captureMs, k.playMs);
    sim.Run(600000.0);
    const size_t block = c.blockFrames;
    EXPECT_LE(sim.maxQueued, size_t(c.highBlocks) * block + block);
    EXPECT_LE(sim.core.QueuedFrames(), size_t(c.highBlocks) * block);
    EXPECT_EQ(sim.core.Stats().drops > 0, k.expectDrops);
    EXPECT_EQ(sim.core.Stats().reprimes > 0, k.expectReprimes);
    // Each drop of the drift rule takes back (high - target) blocks, each of
    // the surplus rule at least one: the number of drops is what the clock
    // difference over ten minutes needs, not more.
    double surplusBlocks = 600000.0 / k.captureMs - 600000.0 / k.playMs;
    if (k.expectDrops) {
      const uint32_t trims = sim.core.Stats().trims, drift = sim.core.Stats().drops - trims;
      EXPECT_LE(drift, uint32_t(surplusBlocks / (c.highBlocks - c.targetBlocks - 1)) + 2);
      EXPECT_LE(trims, uint32_t(surplusBlocks) + 2);
    }
    if (!k.expectDrops && !k.expectReprimes) {
      EXPECT_EQ(sim.discontinuities, 0);
      // Same clocks: the latency sits at the target, give or take the block in transit.
      EXPECT_GE(sim.minQueuedRunning, size_t(c.targetBlocks - 1) * block);
      EXPECT_LE(sim.maxQueued, size_t(c.targetBlocks + 1) * block);
    }
    EXPECT_EQ(sim.discontinuities, int(sim.core.Stats().drops)) << "every gap is one drop";
  }
}

// The device standing still for a moment while the capture goes on (a late
// wake of the system's mixer) leaves the FIFO holding what came meanwhile;
// with equal clocks nothing else takes it back, and it stayed as extra
// delay for as long as the repeater ran. The packets' own rhythm is no
// surplus and must be left alone.
TEST(RelayCore, SurplusAfterTheDeviceStoodStillGoesAgain) {
  const struct {
    const char* name;
    double stallMs;
    uint32_t burst;
    bool trims;
  } cases[] = {
      {"no stall", 0, 1, false},
      {"a stall of 25 ms", 25, 1, true},
      {"a stall of 35 ms", 35, 1, true},
      {"the capture hands over two blocks at once", 0, 2, false},
      {"two blocks at once and a stall of 25 ms", 25, 2, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    RelayConfig c = Mono();
    Sim sim(c, 10.0, 10.0);
    sim.burst = k.burst;
    sim.stallAt = 3000;
    sim.stallMs = k.stallMs;
    sim.Run(3000 + k.stallMs + 10);
    const size_t block = c.blockFrames;
    const size_t before = sim.core.QueuedFrames();
    if (k.stallMs > 0) {
      EXPECT_GE(before, size_t(c.targetBlocks) * block + block) << "the stall left a surplus";
    }
    sim.Run(2500);
    EXPECT_EQ(sim.core.Stats().trims > 0, k.trims);
    // Back where it started: the target, and the packet in hand.
    sim.maxQueued = 0;
    sim.Run(2000);
    EXPECT_LE(sim.maxQueued, size_t(c.targetBlocks + k.burst) * block);
    EXPECT_EQ(sim.core.Stats().reprimes, 0u);
    EXPECT_EQ(sim.discontinuities, int(sim.core.Stats().drops)) << "every gap is one drop";
  }
  // Without the rule the surplus stays.
  RelayConfig off = Mono();
  off.surplusWindowMs = 0;
  Sim sim(off, 10.0, 10.0);
  sim.stallAt = 3000;
  sim.stallMs = 25;
  sim.Run(10000);
  EXPECT_GE(sim.core.QueuedFrames(), size_t(off.targetBlocks + 2) * off.blockFrames);
}

TEST(RelayCore, ValidateConfigRejectsWhatTheCoreCannotRun) {
  struct Case {
    const char* name;
    void (*edit)(RelayConfig&);
  } bad[] = {
      {"no rate", [](RelayConfig& c) { c.sampleRate = 0; }},
      {"no channels", [](RelayConfig& c) { c.channels = 0; }},
      {"nine channels", [](RelayConfig& c) { c.channels = 9; }},
      {"empty block", [](RelayConfig& c) { c.blockFrames = 0; }},
      {"no playback buffers", [](RelayConfig& c) { c.outBuffers = 0; }},
      {"no capture buffers", [](RelayConfig& c) { c.captureBuffers = 0; }},
      {"target beyond the buffers", [](RelayConfig& c) { c.outBuffers = 2; }},
      {"zero target", [](RelayConfig& c) { c.targetBlocks = 0; }},
      {"high equals target", [](RelayConfig& c) { c.highBlocks = c.targetBlocks; }},
      {"fifo too small", [](RelayConfig& c) { c.fifoBlocks = c.highBlocks; }},
      {"fifo too large", [](RelayConfig& c) { c.fifoBlocks = 1u << 20; }},
  };
  std::string why;
  EXPECT_TRUE(ValidateConfig(RelayConfig{}, why));
  EXPECT_EQ(why, "");
  for (const Case& k : bad) {
    RelayConfig c;
    k.edit(c);
    why.clear();
    EXPECT_FALSE(ValidateConfig(c, why)) << k.name;
    EXPECT_NE(why, "") << k.name;
  }
}

// A device that hands buffers back as soon as it has copied them into a
// deeper buffer of its own: its play position, not its buffers, says how
// much sound it still holds.
TEST(RelayCore, DevicePositionCountsWhatTheDeviceStillHolds) {
  RelayCore core(Mono());
  Counter gen;
  std::vector<int16_t> out(10);
  auto d = gen.Make(50, 1);
  core.OnCaptured(d.data(), 50);
  int n = 0;
  while (core.NextBlock(out.data())) ++n;
  EXPECT_EQ(n, 3);
  for (int i = 0; i < 3; ++i) core.OnPlayed();  // all three back at once
  EXPECT_EQ(core.DeviceFrames(), 0u) << "without a position the buffers are all there is";
  core.OnDevicePosition(0);
  EXPECT_EQ(core.DeviceFrames(), 30u);
  EXPECT_EQ(core.QueuedFrames(), 50u);
  EXPECT_FALSE(core.NextBlock(out.data())) << "the device still holds the target";
  EXPECT_FALSE(core.Priming()) << "buffers back early are not a dry device";
  core.OnDevicePosition(10);
  ASSERT_TRUE(core.NextBlock(out.data()));
  EXPECT_EQ(out[0], 30);
  EXPECT_FALSE(core.NextBlock(out.data()));
  // Sound piles up in the FIFO behind the device: the drift rule takes it back.
  // Queued: 30 in the device, 10 in the FIFO; four more blocks pass the
  // high bound of 70 and everything in the FIFO goes.
  for (int i = 0; i < 4; ++i) {
    d = gen.Make(10, 1);
    core.OnCaptured(d.data(), 10);
  }
  EXPECT_EQ(core.Stats().drops, 1u);
  EXPECT_EQ(core.QueuedFrames(), 30u);
  EXPECT_EQ(core.FifoFrames(), 0u);
  // Buffers back, FIFO empty, but the position says 20 frames still play:
  // waiting for the next block, not priming again.
  core.OnDevicePosition(20);
  core.OnPlayed();
  EXPECT_FALSE(core.NextBlock(out.data()));
  EXPECT_FALSE(core.Priming());
  EXPECT_EQ(core.Stats().reprimes, 0u);
  core.OnDevicePosition(1000);  // a position past what was handed out
  EXPECT_EQ(core.DeviceFrames(), 0u);
  EXPECT_FALSE(core.NextBlock(out.data()));
  EXPECT_TRUE(core.Priming()) << "now it is dry";
  EXPECT_EQ(core.Stats().reprimes, 1u);
  core.Restart(0);
  EXPECT_EQ(core.DeviceFrames(), 0u);
}

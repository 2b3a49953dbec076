// A cable on the simulated host, for the engine tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "driver/core/cable_stream.h"
#include "driver/core/parameters.h"
#include "driver/core/sim/sim_host.h"
#include "driver/core/tests/cable_test_util.h"
#include "driver/core/tests/sim_cable.h"

namespace velmora::driver::test {

struct CableFixture : SimCable {
  std::vector<std::unique_ptr<sim::SimPortStream>> ports;

  explicit CableFixture(const FormatRange& range = kBuiltInRange, uint32_t limiting = 0)
      : SimCable(1000000000) {  // interrupt time is never 0 at boot
    CableSettings s = DefaultCableSettings();
    s.range = range;
    s.formatLimiting = limiting;
    wave.ApplySettings(s);
  }
  ~CableFixture() { wave.Shutdown(); }

  // A stream with its own simulated port stream (pieces of pieceBytes).
  CableStream* Open(bool capture, const WaveFormatExtensible& f, uint32_t pieceBytes = 960, size_t capacity = 1 << 20) {
    ports.push_back(std::make_unique<sim::SimPortStream>(pieceBytes, capacity));
    CableStream* s = nullptr;
    EXPECT_EQ(wave.NewStream(capture, f, ports.back().get(), 77, &s), kStatusSuccess);
    return s;
  }
  sim::SimPortStream& PortOf(CableStream* s) { return *static_cast<sim::SimPortStream*>(s->Port()); }

  void Run(CableStream* s) {
    ASSERT_EQ(s->SetState(kKsAcquire), kStatusSuccess);
    ASSERT_EQ(s->SetState(kKsPause), kStatusSuccess);
    ASSERT_EQ(s->SetState(kKsRun), kStatusSuccess);
  }
  // Moves the clock by ms milliseconds in steps of the timer period, firing
  // the timer after each step.
  void Elapse(uint32_t ms, uint32_t stepMs = 7) {
    while (ms > 0) {
      const uint32_t step = ms < stepMs ? ms : stepMs;
      host.Advance(static_cast<uint64_t>(step) * 10000);
      host.FireTimers();
      ms -= step;
    }
  }
};

}  // namespace velmora::driver::test

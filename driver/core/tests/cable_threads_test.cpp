// Timer DPCs on several threads at once against state, format, volume, rate
// and stream list changes from other threads (run it under the tsan preset):
// no race, no deadlock, and the untouched render/capture pair still carries
// every frame exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "driver/core/tests/cable_fixture.h"

namespace velmora::driver {
namespace {

using test::CableFixture;
using test::Fmt;
using test::Pack;
using test::Unpack;

TEST(CableThreads, ConcurrentDpcsAndChangesLoseAndDoubleNothing) {
  constexpr uint32_t kMs = 1500;
  CableFixture c;
  c.wave.SetVolumeControl(true);
  const WaveFormatExtensible mono = Fmt(48000, 16, 1);
  CableStream* r1 = c.Open(false, mono, 1920, 48000 * 2 * 2);
  CableStream* c1 = c.Open(true, mono, 1920, 48000 * 2 * 2);
  CableStream* r2 = c.Open(false, Fmt(44100, 16, 2), 1000, 44100 * 4 * 2);
  CableStream* c2 = c.Open(true, Fmt(22050, 8, 1), 500, 1 << 20);
  std::vector<int32_t> ramp;
  for (int i = 0; i < 48000 * 2; ++i) ramp.push_back(static_cast<int16_t>(i));
  c.PortOf(r1).Write(Pack(ramp, 2));
  c.PortOf(r2).Write(std::vector<uint8_t>(44100 * 4 * 2, 0));  // silence: may be changed at will
  c.PortOf(c1).OfferRoom(48000 * 2 * 2);
  c.PortOf(c2).OfferRoom(1 << 20);
  std::atomic<uint32_t> ticks{0};
  c.port.onNotify = [&] {
    ticks.fetch_add(1);
    r1->MappingAvailable();
    c1->MappingAvailable();
  };
  for (CableStream* s : {r1, c1, r2, c2}) c.Run(s);

  std::atomic<bool> stop{false};
  std::vector<std::thread> dpcs;
  for (int i = 0; i < 4; ++i)
    dpcs.emplace_back([&] {
      while (!stop.load()) c.host.FireTimers();
    });
  std::atomic<uint32_t> changes{0};
  std::thread changer([&] {
    uint32_t k = 0;
    while (!stop.load()) {
      k = changes.fetch_add(1) + 1;
      r2->SetVolume(static_cast<int32_t>(k % 9) - 1, -static_cast<int32_t>((k * 6553) % 0x640000));
      r2->SetRate(k % 2 ? 48000 : 44100);
      r2->SetState(kKsPause);
      r2->SetState(kKsRun);
      c2->SetState(kKsPause);
      c2->SetFormat(k % 2 ? Fmt(16000, 16, 2) : Fmt(22050, 8, 1));  // detached and attached again
      c2->SetState(kKsAcquire);
      c2->SetFormat(Fmt(32000, 24, 1));  // not attached: just the format
      c2->SetState(kKsPause);
      c2->SetState(kKsRun);
      // A short-lived stream joins and leaves the lists the tick walks.
      sim::SimPortStream port(256, 4096);
      CableStream* s = nullptr;
      if (c.wave.NewStream(false, Fmt(8000, 16, 1), &port, 0, &s) == kStatusSuccess) {
        port.Write(std::vector<uint8_t>(4096, 0));
        s->SetState(kKsAcquire);
        s->SetState(kKsPause);
        s->SetState(kKsRun);
        std::this_thread::yield();
        c.wave.DestroyStream(s);
      }
    }
  });
  // The port services the changing pair from its own thread. (Not r1 and
  // c1: a topper preempted here while holding a stream's topping-up flag
  // would starve that stream, which in the kernel cannot happen at DISPATCH
  // level and would spoil the frame count below.)
  std::thread portThread([&] {
    while (!stop.load()) {
      r2->MappingAvailable();
      c2->MappingAvailable();
      uint64_t p;
      c1->GetPosition(&p);
      std::this_thread::yield();
    }
  });
  // The clock waits for the changer now and then, so the changes really
  // interleave with the ticks however the threads are scheduled; and it
  // never runs more than 100 ms ahead of the last tick: a tick that far
  // behind the clock (1 s) skips the lost time, which here would count as
  // lost frames.
  uint32_t seenTicks = 0, tickedAtMs = 0;
  for (uint32_t ms = 0; ms < kMs; ++ms) {
    c.host.Advance(10000);
    for (;;) {
      const uint32_t t = ticks.load();
      if (t != seenTicks) {
        seenTicks = t;
        tickedAtMs = ms;
      }
      if (ms - tickedAtMs < 100) break;
      std::this_thread::yield();
    }
    if (ms % 25 == 0) {
      const uint32_t seen = changes.load();
      while (changes.load() < seen + 2) std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  stop.store(true);
  for (auto& t : dpcs) t.join();
  changer.join();
  portThread.join();

  EXPECT_GT(changes.load(), 20u);
  c.host.FireTimers();  // catch up to the final time on one thread
  const uint64_t total = c.wave.BytesDone();
  EXPECT_EQ(total, ((c.host.Now() - c.wave.ClockStart()) * 48000 + 5000000) / 10000000 * 2);
  uint64_t pos = 0;
  r1->GetPosition(&pos);
  EXPECT_EQ(pos, total);
  c1->GetPosition(&pos);
  EXPECT_EQ(pos, total);

  const auto got = Unpack(c.PortOf(c1).Captured(), 2);
  ASSERT_GE(got.size(), 48000u * kMs / 1000 - 48000 / 10);
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], static_cast<int16_t>(i)) << "frame " << i;

  for (CableStream* s : {r1, c1, r2, c2}) c.wave.DestroyStream(s);
  EXPECT_EQ(c.wave.AttachCount(), 0u);
  EXPECT_EQ(c.wave.TimerUseCount(), 0u);
  EXPECT_EQ(c.host.LiveAllocations(), 0u);
}

}  // namespace
}  // namespace velmora::driver

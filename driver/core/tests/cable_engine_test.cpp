// Cable stream engine: cable format, attach balance, starvation, clock,
// levels, allocation failures, format changes and the queue.
#include <gtest/gtest.h>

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

constexpr FormatRange kNarrow = {22050, 48000, 8, 16, 1, 2};

TEST(NamedList, AppendUnlinkPopAndMembership) {
  sim::SimHost host;
  NamedList a, b;
  a.Init(&host, "a");
  b.Init(&host, "b");
  ListLink n[3] = {};
  for (auto& x : n) a.Append(&x);
  EXPECT_EQ(a.Count(), 3u);
  EXPECT_FALSE(b.Unlink(&n[1]));  // not on that list: untouched
  EXPECT_TRUE(a.Contains(&n[1]));
  EXPECT_TRUE(a.Unlink(&n[1]));
  EXPECT_FALSE(a.Contains(&n[1]));
  EXPECT_FALSE(a.Unlink(&n[1]));
  EXPECT_EQ(NamedList::Next(a.First()), &n[2]);
  EXPECT_EQ(a.PopHead(), &n[0]);
  EXPECT_EQ(a.PopHead(), &n[2]);
  EXPECT_EQ(a.PopHead(), nullptr);
  EXPECT_EQ(a.Count(), 0u);
  b.Append(&n[0]);
  EXPECT_TRUE(b.Contains(&n[0]));
}

TEST(Locks, RecursiveSpinLockAndCountedMutexNestOnTheirOwner) {
  sim::SimHost host;
  RecursiveSpinLock l;
  CountedMutex m;
  l.Init(&host);
  m.Init(&host);
  m.Acquire();
  m.Acquire();
  l.Acquire();
  l.Acquire();
  EXPECT_TRUE(l.HeldByCurrentThread());
  l.Release();
  EXPECT_TRUE(l.HeldByCurrentThread());
  l.Release();
  EXPECT_FALSE(l.HeldByCurrentThread());
  m.Release();
  EXPECT_TRUE(m.HeldByCurrentThread());
  m.Release();
  EXPECT_FALSE(m.HeldByCurrentThread());
  // Another thread gets both once they are free.
  std::thread other([&] {
    Held<CountedMutex> hm(m);
    Held<RecursiveSpinLock> hl(l);
    EXPECT_TRUE(l.HeldByCurrentThread());
  });
  other.join();
}

TEST(CableFormat, FirstStreamFixesItClampedAndTheNextFirstStreamFixesItAnew) {
  CableFixture c(kNarrow, 0);  // offer everything, clamp into the narrow range
  CableStream* big = c.Open(false, Fmt(96000, 24, 6));
  CableStream* other = c.Open(true, Fmt(44100, 16, 1));
  ASSERT_EQ(big->SetState(kKsAcquire), kStatusSuccess);
  const WaveFormatExtensible& f = c.wave.CableFormat();
  EXPECT_EQ(f.wFormatTag, kWaveFormatExtensible);
  EXPECT_EQ(f.nSamplesPerSec, 48000u);
  EXPECT_EQ(f.wBitsPerSample, 16);
  EXPECT_EQ(f.wValidBitsPerSample, 16);
  EXPECT_EQ(f.nChannels, 2);
  EXPECT_EQ(f.nBlockAlign, 4);
  EXPECT_EQ(f.nAvgBytesPerSec, 192000u);
  EXPECT_EQ(f.dwChannelMask, 0x3u);
  EXPECT_EQ(c.wave.MixBufferSize(), 960u * 4);  // 20 ms

  ASSERT_EQ(other->SetState(kKsAcquire), kStatusSuccess);
  EXPECT_EQ(c.wave.CableFormat().nSamplesPerSec, 48000u);
  EXPECT_EQ(c.wave.AttachCount(), 2u);
  // Capture conversion buffer: 20 ms of the stream format.
  EXPECT_EQ(other->ConversionBufferSize(), 882u * 2);

  ASSERT_EQ(big->SetState(kKsStop), kStatusSuccess);
  ASSERT_EQ(other->SetState(kKsStop), kStatusSuccess);
  EXPECT_FALSE(c.wave.HasCableFormat());
  EXPECT_EQ(c.wave.AttachCount(), 0u);
  EXPECT_EQ(c.wave.TimerUseCount(), 0u);

  ASSERT_EQ(other->SetState(kKsAcquire), kStatusSuccess);
  EXPECT_EQ(c.wave.CableFormat().nSamplesPerSec, 44100u);
  EXPECT_EQ(c.wave.CableFormat().nChannels, 1);
  EXPECT_EQ(c.wave.CableFormat().dwChannelMask, 0x4u);
  c.wave.DestroyStream(big);
  c.wave.DestroyStream(other);
  EXPECT_EQ(c.host.LiveAllocations(), 0u);
}

TEST(CableFormat, LimitingModesDecideWhatNewStreamsGet) {
  {
    CableFixture c(kNarrow, 1);
    CableStream* s = nullptr;
    sim::SimPortStream port(960, 4096);
    EXPECT_EQ(c.wave.NewStream(false, Fmt(96000, 16, 2), &port, 0, &s), kStatusInvalidParameter);
    EXPECT_EQ(s, nullptr);
    EXPECT_TRUE(c.wave.CheckStreamFormat(Fmt(22050, 8, 1)));
  }
  {
    CableFixture c(kNarrow, 2);
    CableStream* first = c.Open(false, Fmt(32000, 16, 2));
    // No cable format yet: the configured range applies.
    EXPECT_TRUE(c.wave.CheckStreamFormat(Fmt(44100, 16, 1)));
    ASSERT_EQ(first->SetState(kKsAcquire), kStatusSuccess);
    EXPECT_FALSE(c.wave.CheckStreamFormat(Fmt(44100, 16, 2)));
    EXPECT_TRUE(c.wave.CheckStreamFormat(Fmt(32000, 16, 2)));
    c.wave.DestroyStream(first);
    EXPECT_TRUE(c.wave.CheckStreamFormat(Fmt(44100, 16, 1)));
  }
}

TEST(StreamState, AttachCountBufferAndTimerStayBalanced) {
  CableFixture c;
  CableStream* s = c.Open(false, Fmt(48000, 16, 2));
  const size_t base = c.host.LiveAllocations();  // the stream itself
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(s->SetState(kKsAcquire), kStatusSuccess);
    EXPECT_EQ(c.wave.AttachCount(), 1u);
    EXPECT_EQ(c.wave.TimerUseCount(), 1u);
    ASSERT_EQ(s->SetState(kKsStop), kStatusSuccess);  // straight back down
    EXPECT_EQ(c.wave.AttachCount(), 0u);
    EXPECT_EQ(c.wave.TimerUseCount(), 0u);
    EXPECT_EQ(c.host.LiveAllocations(), base);
  }
  // Down to ACQUIRE detaches; coming back up joins again so RUN works.
  c.Run(s);
  ASSERT_EQ(s->SetState(kKsPause), kStatusSuccess);
  ASSERT_EQ(s->SetState(kKsAcquire), kStatusSuccess);
  EXPECT_EQ(c.wave.AttachCount(), 0u);
  EXPECT_EQ(s->SetState(kKsRun), kStatusInsufficientResources);
  ASSERT_EQ(s->SetState(kKsPause), kStatusSuccess);
  ASSERT_EQ(s->SetState(kKsRun), kStatusSuccess);
  EXPECT_EQ(c.wave.AttachCount(), 1u);
  EXPECT_EQ(c.host.ArmedTimers(), 1u);
  EXPECT_EQ(c.host.LastDue(), -70000);
  EXPECT_EQ(c.host.LastPeriod(), 7u);

  c.wave.DestroyStream(s);  // from RUN
  EXPECT_EQ(c.wave.AttachCount(), 0u);
  EXPECT_EQ(c.wave.TimerUseCount(), 0u);
  EXPECT_EQ(c.host.ArmedTimers(), 0u);
  EXPECT_EQ(c.host.LiveAllocations(), 0u);
  EXPECT_EQ(c.ports[0]->ReleaseCount(), 1u);
  const auto calls = c.host.ResolutionCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].desired, 30000u);  // 7 ms / 2 = 3 ms
  EXPECT_TRUE(calls[0].set);
  EXPECT_EQ(calls[1].desired, 0u);
  EXPECT_FALSE(calls[1].set);
  EXPECT_FALSE(c.host.WrongTagSeen());
}

// Every move between the four states, from a stream brought there the
// usual way: the state reached, the status, and whether the stream holds
// its place (and buffer) on the cable afterwards.
TEST(StreamState, EveryTransition) {
  const uint32_t S = kKsStop, A = kKsAcquire, P = kKsPause, R = kKsRun;
  const struct {
    uint32_t from, to, reached;
    NtStatus status;
    bool attached;
  } cases[] = {
      {S, S, S, kStatusSuccess, false}, {S, A, A, kStatusSuccess, true},
      {S, P, P, kStatusSuccess, true},  {S, R, S, kStatusInsufficientResources, false},
      {A, S, S, kStatusSuccess, false}, {A, A, A, kStatusSuccess, true},
      {A, P, P, kStatusSuccess, true},  {A, R, R, kStatusSuccess, true},
      {P, S, S, kStatusSuccess, false}, {P, A, A, kStatusSuccess, false},
      {P, P, P, kStatusSuccess, true},  {P, R, R, kStatusSuccess, true},
      {R, S, S, kStatusSuccess, false}, {R, A, A, kStatusSuccess, false},
      {R, P, P, kStatusSuccess, true},  {R, R, R, kStatusSuccess, true},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(testing::Message() << t.from << "->" << t.to);
    CableFixture c;
    CableStream* s = c.Open(false, Fmt(48000, 16, 2));
    for (uint32_t st = A; st <= t.from; ++st) ASSERT_EQ(s->SetState(st), kStatusSuccess);
    EXPECT_EQ(s->SetState(t.to), t.status);
    EXPECT_EQ(s->State(), t.reached);
    EXPECT_EQ(s->Attached(), t.attached);
    EXPECT_EQ(c.wave.AttachCount(), t.attached ? 1u : 0u);
    EXPECT_EQ(c.wave.TimerUseCount(), t.attached ? 1u : 0u);
    c.wave.DestroyStream(s);
    EXPECT_EQ(c.wave.AttachCount(), 0u);
    EXPECT_EQ(c.host.LiveAllocations(), 0u);
  }
}

TEST(StreamState, RunNeedsAFormatAndAConversionBuffer) {
  CableFixture c;
  CableStream* s = c.Open(false, Fmt(48000, 16, 2));
  EXPECT_EQ(s->SetState(kKsRun), kStatusInsufficientResources);
  EXPECT_EQ(s->State(), kKsStop);
  EXPECT_EQ(s->SetState(7), kStatusInvalidParameter);
  c.wave.DestroyStream(s);
}

std::vector<uint8_t> Ramp16(size_t frames, size_t from = 0) {
  std::vector<int32_t> s;
  for (size_t i = 0; i < frames; ++i) s.push_back(static_cast<int16_t>(from + i));
  return Pack(s, 2);
}

TEST(Render, WithoutMappingsPlaysSilenceWhileItsPositionAdvances) {
  // Silence of unsigned 8-bit samples is their midpoint.
  const struct {
    uint32_t bits;
    uint8_t silence;
  } cases[] = {{16, 0x00}, {8, 0x80}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.bits);
    CableFixture c;
    CableStream* dry = c.Open(false, Fmt(44100, t.bits, 2));
    CableStream* cap = c.Open(true, Fmt(44100, t.bits, 2));
    c.PortOf(cap).OfferRoom(1 << 19);
    c.Run(dry);
    c.Run(cap);
    c.Elapse(700);
    uint64_t pos = 0;
    dry->GetPosition(&pos);
    EXPECT_EQ(pos, 30870u * 2 * t.bits / 8);  // 0.7 s of 44.1 kHz
    const auto got = c.PortOf(cap).Captured();
    ASSERT_GT(got.size(), 50000u);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], t.silence) << i;
    c.wave.DestroyStream(dry);
    c.wave.DestroyStream(cap);
  }
}

// A port that hands out an empty piece first, then pieces of real room.
class EmptyFirstPort final : public PortStream {
 public:
  NtStatus GetMapping(uint64_t tag, uint64_t* physical, uint8_t** va, uint32_t* bytes, uint32_t* flags) override {
    *physical = 0;
    *flags = 0;
    const size_t at = handed_;
    if (tag == 0) {
      *va = nullptr;
      *bytes = 0;
      return kStatusSuccess;
    }
    if (at + 960 > buffer.size()) return kStatusUnsuccessful;
    *va = buffer.data() + at;
    *bytes = 960;
    handed_ += 960;
    return kStatusSuccess;
  }
  NtStatus ReleaseMapping(uint64_t tag) override {
    released.push_back(tag);
    return kStatusSuccess;
  }
  void Release() override {}
  std::vector<uint8_t> buffer = std::vector<uint8_t>(48000, 0xEE);
  std::vector<uint64_t> released;

 private:
  size_t handed_ = 0;
};

TEST(Capture, AnEmptyPieceIsGivenBackAndTheNextOnesFill) {
  CableFixture c;
  const WaveFormatExtensible mono = Fmt(48000, 16, 1);
  CableStream* play = c.Open(false, mono, 960);
  c.PortOf(play).Write(Ramp16(48000));
  EmptyFirstPort room;
  CableStream* rec = nullptr;
  ASSERT_EQ(c.wave.NewStream(true, mono, &room, 0, &rec), kStatusSuccess);
  c.Run(play);
  c.Run(rec);
  c.Elapse(70);
  ASSERT_FALSE(room.released.empty());
  EXPECT_EQ(room.released[0], 0u);
  // The pieces after it hold the ramp from its start (one chunk later).
  const auto got = Unpack(std::vector<uint8_t>(room.buffer.begin(), room.buffer.begin() + 1920), 2);
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], static_cast<int32_t>(i)) << i;
  c.wave.DestroyStream(play);
  c.wave.DestroyStream(rec);
}


TEST(Capture, StarvationLosesTheNewestDataOnly) {
  CableFixture c;
  const WaveFormatExtensible mono = Fmt(48000, 16, 1);
  CableStream* play = c.Open(false, mono, 960);
  CableStream* rec = c.Open(true, mono, 480);
  c.PortOf(play).Write(Ramp16(48000));
  c.PortOf(rec).OfferRoom(960);  // 10 ms of room
  c.Run(play);
  c.Run(rec);
  c.Elapse(30, 30);  // one late tick: 30 ms due
  c.PortOf(rec).OfferRoom(1920);
  rec->MappingAvailable();
  // Converted audio is handed over on the tick after its chunk.
  c.Elapse(20, 10);
  const auto got = Unpack(c.PortOf(rec).Captured(), 2);
  ASSERT_EQ(got.size(), 1440u);
  // The first chunk (0..959) was converted before the room ran out and is
  // delivered in full; the chunk that found no room (960..1439) is lost.
  for (size_t i = 0; i < 960; ++i) ASSERT_EQ(got[i], static_cast<int16_t>(i)) << i;
  for (size_t i = 960; i < 1440; ++i) ASSERT_EQ(got[i], static_cast<int16_t>(i + 480)) << i;
  uint64_t pos = 0;
  rec->GetPosition(&pos);
  EXPECT_EQ(pos, 2400u * 2);  // the clock did not stall
  c.wave.DestroyStream(play);
  c.wave.DestroyStream(rec);
}

TEST(Clock, CorrectionChangeRestartsTheByteCount) {
  CableFixture c;
  CableStream* s = c.Open(false, Fmt(48000, 16, 2));
  c.Run(s);
  c.Elapse(1000, 10);
  EXPECT_EQ(c.wave.BytesDone(), 48000u * 4);  // 0x10000 runs at the nominal rate
  c.wave.SetClockCorrection(0x10000);         // unchanged: keeps counting
  EXPECT_EQ(c.wave.BytesDone(), 48000u * 4);
  c.wave.SetClockCorrection(0x11000);         // 1.0625
  EXPECT_EQ(c.wave.BytesDone(), 0u);
  EXPECT_EQ(c.wave.ClockStart(), c.host.Now());
  c.Elapse(100, 10);
  EXPECT_EQ(c.wave.BytesDone(), 5100u * 4);  // 51000 Hz for 100 ms
  c.wave.DestroyStream(s);
}

TEST(Clock, ALateTickCatchesUpAndANothingDueTickOnlyNotifies) {
  CableFixture c;
  CableStream* s = c.Open(false, Fmt(48000, 16, 2));
  c.Run(s);
  c.host.Advance(500 * 10000);  // a DPC half a second late
  c.host.FireTimers();
  EXPECT_EQ(c.wave.BytesDone(), 24000u * 4);  // in chunks of the mix buffer
  const uint64_t notified = c.port.Notifies();
  c.host.FireTimers();  // nothing due
  EXPECT_EQ(c.wave.BytesDone(), 24000u * 4);
  EXPECT_EQ(c.port.Notifies(), notified + 1);
  c.wave.DestroyStream(s);
}

// A DPC hours late (a machine that slept) must not process hours of audio at
// raised priority: at most a second is caught up, the rest is skipped, and
// the next ticks run as before.
TEST(Clock, ALongGapIsSkippedNotProcessed) {
  CableFixture c;
  CableStream* s = c.Open(false, Fmt(48000, 16, 2));
  c.Run(s);
  c.Elapse(10, 10);
  uint64_t pos = 0;
  s->GetPosition(&pos);
  ASSERT_EQ(pos, 480u * 4);
  c.host.Advance(8ull * 3600 * 10000000);  // eight hours
  c.host.FireTimers();
  s->GetPosition(&pos);
  EXPECT_EQ(pos, (480u + 48000u) * 4);
  c.Elapse(10, 10);
  s->GetPosition(&pos);
  EXPECT_EQ(pos, (960u + 48000u) * 4);
  c.wave.DestroyStream(s);
}

// rate x elapsed time would pass 2^64 after about 21 days at 1 MHz: the clock
// must keep counting across that point.
TEST(Clock, KeepsCountingForAnyUptime) {
  CableFixture c;
  CableStream* s = c.Open(false, Fmt(1000000, 8, 1));
  c.Run(s);
  const uint64_t wrap = ~0ull / 1000000;  // 100 ns units where 1 MHz x time wraps
  c.host.Advance(wrap - 50000 - (c.host.Now() - c.wave.ClockStart()));  // 5 ms before
  c.host.FireTimers();
  uint64_t before = 0;
  s->GetPosition(&before);
  c.Elapse(10, 1);
  uint64_t after = 0;
  s->GetPosition(&after);
  EXPECT_EQ(after - before, 10000u);
  c.wave.DestroyStream(s);
}

TEST(Clock, ADpcArrivingDuringATickMakesTheRunningTickRepeat) {
  CableFixture c;
  CableStream* s = c.Open(false, Fmt(48000, 16, 2));
  c.Run(s);
  int nested = 0;
  uint64_t doneInNested = 0;
  c.port.onNotify = [&] {
    if (nested++ > 0) return;
    // Another processor's DPC fires while this tick is still busy: 10 ms
    // more are due, but that DPC must leave the work to the running tick.
    c.host.Advance(100000);
    c.wave.ProcessTick();
    doneInNested = c.wave.BytesDone();
    EXPECT_EQ(c.wave.BusyCount(), 2u);
  };
  c.host.Advance(70000);
  c.wave.ProcessTick();
  EXPECT_EQ(doneInNested, 336u * 4);      // the nested DPC processed nothing
  EXPECT_EQ(c.wave.BytesDone(), 816u * 4);  // the repeat caught up to 17 ms
  EXPECT_EQ(c.port.Notifies(), 2u);
  EXPECT_EQ(c.wave.BusyCount(), 0u);
  c.port.onNotify = nullptr;
  c.wave.DestroyStream(s);
}

TEST(Levels, AcceptedAndRefused) {
  CableFixture c;
  CableStream* s = c.Open(false, Fmt(48000, 16, 2));
  const struct {
    int32_t channel, level;
    NtStatus status;
  } cases[] = {
      {0, 0, kStatusSuccess},           {1, -0x640000, kStatusSuccess}, {-1, kLevelMute, kStatusSuccess},
      {7, -6553, kStatusSuccess},       {0, -0x640001, kStatusInvalidParameter},
      {0, 1, kStatusInvalidParameter},  {8, 0, kStatusInvalidParameter}, {-2, 0, kStatusInvalidParameter},
  };
  for (const auto& t : cases) {
    int32_t before = 0;
    const int32_t probe = t.channel >= 0 && t.channel < 8 ? t.channel : 0;
    s->GetVolume(probe, &before);
    EXPECT_EQ(s->SetVolume(t.channel, t.level), t.status) << t.channel << " " << t.level;
    int32_t after = 0;
    s->GetVolume(probe, &after);
    EXPECT_EQ(after, t.status == kStatusSuccess ? t.level : before);
  }
  EXPECT_EQ(s->Gains()[6].num, 0);  // muted with all channels
  EXPECT_EQ(s->Gains()[6].den, 1);
  EXPECT_EQ(s->Gains()[7].num, 16384);  // then -0.1 dB on its own
  EXPECT_EQ(s->Gains()[7].den, 16574);
  EXPECT_EQ(s->SetRate(199), kStatusInvalidParameter);
  EXPECT_EQ(s->SetRate(1000001), kStatusInvalidParameter);
  EXPECT_EQ(s->SetRate(44100), kStatusSuccess);
  EXPECT_EQ(s->GetRate(), 44100u);
  EXPECT_EQ(s->Format().nAvgBytesPerSec, 176400u);
  c.wave.DestroyStream(s);
}

// A rate change on a running render stream: the audio after it is
// interpolated from the new rate and the position advances at the new rate,
// both without a gap at the change.
TEST(Render, RateChangeWhileRunningResamplesAndMovesThePositionAtTheNewRate) {
  CableFixture c;
  const WaveFormatExtensible mono = Fmt(48000, 16, 1);
  CableStream* play = c.Open(false, mono, 960);
  CableStream* rec = c.Open(true, mono, 960);
  std::vector<int32_t> ramp;  // even values: a halfway point is a whole number
  for (int i = 0; i < 12000; ++i) ramp.push_back(2 * i);
  c.PortOf(play).Write(Pack(ramp, 2));
  c.PortOf(rec).OfferRoom(1 << 16);
  c.Run(play);
  c.Run(rec);
  c.Elapse(105);  // 5040 frames at 48 kHz
  uint64_t pos = 0;
  play->GetPosition(&pos);
  ASSERT_EQ(pos, 5040u * 2);

  ASSERT_EQ(play->SetRate(24000), kStatusSuccess);
  EXPECT_EQ(play->Format().nAvgBytesPerSec, 48000u);
  c.Elapse(105);  // 5040 cable frames from 2520 stream frames
  play->GetPosition(&pos);
  EXPECT_EQ(pos, (5040u + 2520u) * 2);

  // Before the change every stream frame is one cable frame (step 2); after
  // it every stream frame spans two, the second halfway to the next (step 1).
  // Audio converted before the change (at most the piece in conversion)
  // plays out first, and the ramp goes on without a gap.
  const auto got = Unpack(c.PortOf(rec).Captured(), 2);
  ASSERT_GT(got.size(), 5040u + 4000u);
  size_t change = 1;
  while (change < got.size() && got[change] - got[change - 1] == 2) ++change;
  EXPECT_GE(change, 5040u);
  EXPECT_LE(change, 5040u + 480u);
  for (size_t i = 0; i < change; ++i) ASSERT_EQ(got[i], static_cast<int32_t>(2 * i)) << i;
  for (size_t i = change; i < got.size(); ++i)
    ASSERT_EQ(got[i], static_cast<int32_t>(2 * (change - 1) + (i - change + 1))) << i;
  c.wave.DestroyStream(play);
  c.wave.DestroyStream(rec);
}

TEST(Levels, StreamGainAppliesOnlyWithVolumeControlAndCableLineMutes) {
  for (bool volumeControl : {false, true}) {
    CableFixture c;
    c.wave.SetVolumeControl(volumeControl);
    GainPair line[8];
    uint8_t muted[8] = {0, 1, 0, 0, 0, 0, 0, 0};  // right channel of the output line muted
    for (auto& g : line) g = GainPair{1, 1};
    line[0] = GainPair{1, 2};  // and the left channel of the line at half
    c.wave.SetOutputLine(line, muted);
    const WaveFormatExtensible st = Fmt(48000, 16, 2);
    CableStream* play = c.Open(false, st);
    CableStream* rec = c.Open(true, st);
    ASSERT_EQ(play->SetVolume(0, -6553 * 60), kStatusSuccess);  // -6 dB on the left
    std::vector<int32_t> s;
    for (int i = 0; i < 4800; ++i) {
      s.push_back(16000);
      s.push_back(16000);
    }
    c.PortOf(play).Write(Pack(s, 2));
    c.PortOf(rec).OfferRoom(4800 * 4);
    c.Run(play);
    c.Run(rec);
    c.Elapse(50);
    const auto got = Unpack(c.PortOf(rec).Captured(), 2);
    ASSERT_GE(got.size(), 2000u);
    // Frame 0 is the interpolation's first frame; look a little later.
    if (volumeControl) {
      EXPECT_NEAR(got[200], 16000 / 4, 100);  // about -6 dB on the stream, then half on the line
      EXPECT_EQ(got[201], 0);
    } else {
      EXPECT_EQ(got[200], 16000);
      EXPECT_EQ(got[201], 16000);
    }
    c.wave.DestroyStream(play);
    c.wave.DestroyStream(rec);
  }
}

TEST(Allocation, FailuresReturnTheStatusAndRestoreCounts) {
  const struct {
    bool cableHasFormat;  // another stream already attached
    uint32_t failing;     // which allocation of the attach fails
  } cases[] = {{false, 1}, {false, 2}, {true, 1}};
  for (const auto& t : cases) {
    CableFixture c;
    CableStream* first = nullptr;
    if (t.cableHasFormat) {
      first = c.Open(false, Fmt(48000, 16, 2));
      ASSERT_EQ(first->SetState(kKsAcquire), kStatusSuccess);
    }
    CableStream* s = c.Open(true, Fmt(44100, 16, 1));
    const size_t live = c.host.LiveAllocations();
    c.host.FailAllocation(t.failing);
    EXPECT_EQ(s->SetState(kKsAcquire), kStatusInsufficientResources);
    EXPECT_EQ(s->State(), kKsStop);
    EXPECT_FALSE(s->Attached());
    EXPECT_EQ(c.wave.AttachCount(), t.cableHasFormat ? 1u : 0u);
    EXPECT_EQ(c.wave.TimerUseCount(), t.cableHasFormat ? 1u : 0u);
    EXPECT_EQ(c.wave.HasCableFormat(), t.cableHasFormat);
    EXPECT_EQ(c.host.LiveAllocations(), live);
    // And it works once memory is back.
    EXPECT_EQ(s->SetState(kKsAcquire), kStatusSuccess);
    c.wave.DestroyStream(s);
    if (first) c.wave.DestroyStream(first);
    EXPECT_EQ(c.host.LiveAllocations(), 0u);
  }
  CableFixture c;
  c.host.FailAllocation(1);
  CableStream* s = nullptr;
  sim::SimPortStream port(960, 4096);
  EXPECT_EQ(c.wave.NewStream(false, Fmt(48000, 16, 2), &port, 0, &s), kStatusInsufficientResources);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(c.wave.RenderStreamCount(), 0u);
}

TEST(SetFormat, RefusedInRunKeptWhenInvalidAndReattachedInAcquire) {
  CableFixture c(kNarrow, 1);
  CableStream* s = c.Open(false, Fmt(44100, 16, 2));
  EXPECT_EQ(s->MinQueued(), 2205u * 4);
  EXPECT_EQ(s->MaxQueued(), 44100u * 4);
  c.Run(s);
  EXPECT_EQ(s->SetFormat(Fmt(48000, 16, 2)), kStatusInvalidDeviceRequest);
  ASSERT_EQ(s->SetState(kKsPause), kStatusSuccess);
  // A valid format while attached: detached, changed, attached again, and as
  // the only stream it fixes the cable format anew.
  EXPECT_EQ(s->SetFormat(Fmt(22050, 8, 1)), kStatusSuccess);
  EXPECT_TRUE(s->Attached());
  EXPECT_EQ(c.wave.CableFormat().nSamplesPerSec, 22050u);
  EXPECT_EQ(s->MinQueued(), 1103u);
  // Outside the offered range: refused, the old format stays.
  EXPECT_EQ(s->SetFormat(Fmt(96000, 16, 2)), kStatusInvalidParameter);
  EXPECT_EQ(s->Format().nSamplesPerSec, 22050u);
  EXPECT_TRUE(s->Attached());
  EXPECT_EQ(c.wave.AttachCount(), 1u);
  c.wave.DestroyStream(s);
  EXPECT_EQ(c.host.LiveAllocations(), 0u);
}

TEST(SetFormat, AStreamLeftWithoutAFormatCannotAttach) {
  CableFixture c(kNarrow, 2);  // new streams must match the current cable format
  CableStream* first = c.Open(false, Fmt(48000, 16, 2));
  CableStream* late = c.Open(true, Fmt(22050, 8, 1));  // accepted while the cable had no format
  ASSERT_EQ(first->SetState(kKsAcquire), kStatusSuccess);
  // Neither the new format nor the old one fits the cable now.
  EXPECT_EQ(late->SetFormat(Fmt(32000, 16, 2)), kStatusInvalidParameter);
  EXPECT_EQ(late->Format().wFormatTag, 0);
  EXPECT_EQ(late->MinQueued(), 4096u);
  EXPECT_EQ(late->MaxQueued(), 32768u);
  EXPECT_EQ(late->SetState(kKsAcquire), kStatusInsufficientResources);
  EXPECT_EQ(c.wave.AttachCount(), 1u);
  int64_t t = 4;
  EXPECT_EQ(late->NormalizePhysicalPosition(&t), kStatusInvalidDeviceRequest);
  EXPECT_EQ(late->SetFormat(Fmt(48000, 16, 2)), kStatusSuccess);
  EXPECT_EQ(late->SetState(kKsAcquire), kStatusSuccess);
  EXPECT_EQ(c.wave.AttachCount(), 2u);
  c.wave.DestroyStream(late);
  c.wave.DestroyStream(first);
  EXPECT_EQ(c.host.LiveAllocations(), 0u);
}

TEST(SetFormat, MalformedFormatsAreRefusedWithInvalidParameter) {
  auto with = [](auto change) {
    WaveFormatExtensible f = Fmt(48000, 16, 2);
    change(f);
    return f;
  };
  const WaveFormatExtensible bad[] = {
      with([](WaveFormatExtensible& f) { f.nChannels = 0; }),
      with([](WaveFormatExtensible& f) { f.nSamplesPerSec = 0; f.nAvgBytesPerSec = 0; }),
      with([](WaveFormatExtensible& f) { f.nBlockAlign = 40000; }),
      with([](WaveFormatExtensible& f) { f.wBitsPerSample = 0; }),
      with([](WaveFormatExtensible& f) { f.wBitsPerSample = 64; f.wValidBitsPerSample = 64; f.nBlockAlign = 16; }),
      with([](WaveFormatExtensible& f) { f.wValidBitsPerSample = 24; }),  // more valid bits than the container
      with([](WaveFormatExtensible& f) { f.wValidBitsPerSample = 0; }),
      with([](WaveFormatExtensible& f) { f.nAvgBytesPerSec = 7; }),
      with([](WaveFormatExtensible& f) { f.wFormatTag = 0; }),
  };
  CableFixture c;
  CableStream* s = c.Open(false, Fmt(44100, 16, 2));
  ASSERT_EQ(s->SetState(kKsAcquire), kStatusSuccess);
  for (const WaveFormatExtensible& f : bad) {
    CableStream* n = nullptr;
    sim::SimPortStream port(960, 4096);
    EXPECT_EQ(c.wave.NewStream(true, f, &port, 0, &n), kStatusInvalidParameter);
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(s->SetFormat(f), kStatusInvalidParameter);
    EXPECT_EQ(s->Format().nSamplesPerSec, 44100u);
    EXPECT_TRUE(s->Attached());
  }
  EXPECT_EQ(c.wave.CaptureStreamCount(), 0u);
  c.wave.DestroyStream(s);
  EXPECT_EQ(c.host.LiveAllocations(), 0u);
}

TEST(Position, NormalizeAndFraming) {
  CableFixture c;
  CableStream* s = c.Open(false, Fmt(44100, 16, 2));
  int64_t t = 176400;
  ASSERT_EQ(s->NormalizePhysicalPosition(&t), kStatusSuccess);
  EXPECT_EQ(t, 10000000);
  AllocatorFraming f{};
  ASSERT_EQ(s->GetAllocatorFraming(&f), kStatusSuccess);
  EXPECT_EQ(f.RequirementsFlags, 0x80000002u);
  EXPECT_EQ(f.Frames, 8u);
  EXPECT_EQ(f.FrameSize, 662u * 4);
  EXPECT_EQ(f.FileAlignment, 3u);
  c.wave.DestroyStream(s);
}

TEST(Mappings, QueueTopsUpWithinItsLimitsAndRevokeHandlesWrappingRanges) {
  CableFixture c;
  CableStream* s = c.Open(false, Fmt(48000, 16, 2), 1000, 64000);
  c.PortOf(s).Write(std::vector<uint8_t>(64000, 0));
  s->MappingAvailable();
  EXPECT_EQ(s->QueuedEntries(), 16u);  // at most 16 entries, whatever the bytes
  EXPECT_EQ(s->QueuedBytes(), 16000u);
  s->MappingAvailable();  // 16000 >= 9600 and 16 >= 4 entries: nothing more
  EXPECT_EQ(c.PortOf(s).HandedOut(), 16000u);
  EXPECT_EQ(s->RevokeMappings(14, 1), 4u);  // wraps: 14, 15, 0, 1
  EXPECT_EQ(s->QueuedEntries(), 12u);
  EXPECT_EQ(s->QueuedBytes(), 12000u);
  EXPECT_EQ(s->RevokeMappings(5, 6), 2u);
  EXPECT_EQ(s->RevokeMappings(5, 6), 0u);
  EXPECT_EQ(s->QueuedBytes(), 10000u);
  c.PortOf(s).FailMappings(true);
  s->RevokeMappings(0, 100);
  s->MappingAvailable();
  EXPECT_EQ(s->QueuedEntries(), 0u);
  c.wave.DestroyStream(s);
  EXPECT_EQ(c.host.LiveAllocations(), 0u);
}

TEST(Mappings, NoAllocationInTheTickButMappingRecords) {
  CableFixture c;
  CableStream* play = c.Open(false, Fmt(44100, 16, 2), 1764, 1 << 20);
  CableStream* rec = c.Open(true, Fmt(48000, 24, 1), 1440, 1 << 20);
  c.PortOf(play).Write(std::vector<uint8_t>(1 << 20, 1));
  c.PortOf(rec).OfferRoom(1 << 20);
  c.Run(play);
  c.Run(rec);
  c.Elapse(70);
  const uint64_t before = c.host.Allocations();
  const uint64_t mappings = c.PortOf(play).MappingCalls() + c.PortOf(rec).MappingCalls();
  c.Elapse(700);
  const uint64_t newMappings = c.PortOf(play).MappingCalls() + c.PortOf(rec).MappingCalls() - mappings;
  EXPECT_LE(c.host.Allocations() - before, newMappings);
  c.wave.DestroyStream(play);
  c.wave.DestroyStream(rec);
  EXPECT_EQ(c.host.LiveAllocations(), 0u);
}

}  // namespace
}  // namespace velmora::driver

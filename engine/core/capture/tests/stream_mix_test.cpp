// The mix of several captures of programs: one lane passes straight
// through, sums and clipping, a lagging lane and a paused one, silence at the
// clock's pace (or none, for a host with a silence clock of its own), lanes
// coming and going, and what is drained before a silence.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/capture/stream_mix.h"

namespace velmora::engine {
namespace {

// ---- the mix ---------------------------------------------------------------

constexpr int kRate = 44100;
constexpr std::int64_t kMs = 1000;

std::vector<std::uint8_t> Pcm(std::size_t n, std::int16_t value) {
  std::vector<std::uint8_t> b(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    b[2 * i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) & 0xff);
    b[2 * i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8);
  }
  return b;
}

// Everything the mix hands on, as samples.
struct Out {
  std::vector<std::int16_t> samples;
  StreamMix::Sink sink() {
    return [this](const std::uint8_t* d, std::size_t n) {
      for (std::size_t i = 0; i + 1 < n; i += 2)
        samples.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(d[i] | d[i + 1] << 8)));
    };
  }
};

TEST(Mix, OneStreamPassesStraightThrough) {
  StreamMix mix(kRate);
  Out out;
  mix.Add(7, 0);
  std::vector<std::uint8_t> pcm = Pcm(220, 0);
  for (int i = 0; i < 220; ++i) pcm[2 * i] = static_cast<std::uint8_t>(i);
  pcm.push_back(0x55);  // an odd byte is no sample
  mix.Push(7, pcm.data(), pcm.size(), 1 * kMs);
  mix.Pull(1 * kMs, out.sink());
  ASSERT_EQ(out.samples.size(), 220u);
  for (int i = 0; i < 220; ++i) ASSERT_EQ(out.samples[i], i);
}

TEST(Mix, SumsAndClips) {
  // The lanes are summed first and clipped once: loud lanes that cancel
  // in part give their true sum, not the clipped sum of the first two.
  struct Case {
    std::vector<std::int16_t> lanes;
    std::int16_t sum;
  } cases[] = {{{1000, -300}, 700},
               {{30000, 30000}, 32767},
               {{-30000, -30000}, -32768},
               {{32767, 1}, 32767},
               {{-32768, -1}, -32768},
               {{32767, -32768}, -1},
               {{30000, 30000, -30000}, 30000},
               {{-32768, -32768, 32767, 32767}, -2},
               {{32767, 32767, 32767, 32767}, 32767}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lanes));
    StreamMix mix(kRate);
    Out out;
    for (std::uint32_t id = 0; id < c.lanes.size(); ++id) mix.Add(id, 0);
    for (std::uint32_t id = 0; id < c.lanes.size(); ++id) {
      const auto pcm = Pcm(id == 0 ? 100 : 60, c.lanes[id]);  // the first lane runs ahead
      mix.Push(id, pcm.data(), pcm.size(), (1 + id) * kMs);
      mix.Pull((1 + id) * kMs, out.sink());
      if (id + 1 < c.lanes.size()) {
        EXPECT_TRUE(out.samples.empty()) << "waits for the other streams";
      }
    }
    ASSERT_EQ(out.samples.size(), 60u) << "what every stream holds";
    for (std::int16_t s : out.samples) ASSERT_EQ(s, c.sum);
  }
}

TEST(Mix, ALaggingStreamHoldsTheOthersBackOnlySoLong) {
  StreamMix mix(kRate);
  Out out;
  mix.Add(1, 0);
  mix.Add(2, 0);
  const auto a = Pcm(441, 100);  // 10 ms
  mix.Push(1, a.data(), a.size(), 10 * kMs);
  mix.Pull(10 * kMs, out.sink());
  mix.Push(1, a.data(), a.size(), 20 * kMs);
  mix.Pull(20 * kMs, out.sink());
  EXPECT_TRUE(out.samples.empty()) << "within the hold";
  mix.Pull(21 * kMs, out.sink());
  ASSERT_EQ(out.samples.size(), 882u) << "after the hold: stream 1's sound, stream 2 silent for it";
  EXPECT_EQ(out.samples[0], 100);
  EXPECT_EQ(out.samples[881], 100);
  // Stream 2's late sound for the time passed over is dropped (up to the
  // hold, 882 samples); what follows lines up with stream 1's next sound.
  const auto late = Pcm(882 + 441, 7);
  mix.Push(2, late.data(), late.size(), 22 * kMs);
  mix.Push(1, a.data(), a.size(), 30 * kMs);
  mix.Pull(30 * kMs, out.sink());
  ASSERT_EQ(out.samples.size(), 882u + 441u);
  EXPECT_EQ(out.samples.back(), 107);
}

TEST(Mix, APausedStreamHoldsNobodyBack) {
  StreamMix mix(kRate);
  Out out;
  mix.Add(1, 0);
  mix.Add(2, 0);  // never sends
  const auto a = Pcm(220, 5);
  std::size_t sent = 0;
  for (std::int64_t t = 5; t <= 300; t += 5) {
    mix.Push(1, a.data(), a.size(), t * kMs);
    mix.Pull(t * kMs, out.sink());
    sent += 220;
  }
  ASSERT_GE(out.samples.size() + 220, sent) << "held back once, at most a fragment behind";
  mix.Pull(301 * kMs, out.sink());
  EXPECT_EQ(out.samples.size(), sent) << "stream 1's sound went on as it came once stream 2 was idle";
  for (std::int16_t s : out.samples) ASSERT_TRUE(s == 5 || s == 0);
}

TEST(Mix, NoStreamIsSilenceAtTheClocksPace) {
  StreamMix mix(kRate);
  Out out;
  mix.Reset(0);
  mix.Pull(10 * kMs, out.sink());
  EXPECT_TRUE(out.samples.empty()) << "within the hold";
  for (std::int64_t t = 30; t <= 1000; t += 30) mix.Pull(t * kMs, out.sink());
  EXPECT_EQ(out.samples.size(), 990u * 441 / 10) << "990 ms of samples after a pull at 10 ms";
  for (std::int16_t s : out.samples) ASSERT_EQ(s, 0);
  // A stall (a suspended machine) gets a capped fill, not seconds at once.
  const std::size_t before = out.samples.size();
  mix.Pull(60000 * kMs, out.sink());
  EXPECT_EQ(out.samples.size() - before, static_cast<std::size_t>(StreamMix::kMaxFillUs * kRate / 1000000));
}

TEST(Mix, StreamsComingAndGoing) {
  StreamMix mix(kRate);
  Out out;
  mix.Add(1, 0);
  const auto a = Pcm(441, 3), b = Pcm(441, 4);
  mix.Push(1, a.data(), a.size(), 10 * kMs);
  mix.Pull(10 * kMs, out.sink());
  mix.Add(2, 10 * kMs);
  mix.Push(1, a.data(), a.size(), 20 * kMs);
  mix.Push(2, b.data(), b.size(), 20 * kMs);
  mix.Pull(20 * kMs, out.sink());
  mix.Remove(1);
  mix.Push(2, b.data(), b.size(), 30 * kMs);
  mix.Pull(30 * kMs, out.sink());
  mix.Push(99, a.data(), a.size(), 30 * kMs);  // unknown: ignored
  ASSERT_EQ(out.samples.size(), 3u * 441);
  EXPECT_EQ(out.samples[0], 3);
  EXPECT_EQ(out.samples[441], 7);
  EXPECT_EQ(out.samples[882], 4);
}

// The Windows engine's shape: samples pushed as they are converted, no fill
// (its SilenceClock gives the silent time), and what waits drained before
// the silence.
TEST(Mix, WithAClockOfItsOwnTheHostGetsNoFillAndDrainsFirst) {
  StreamMix mix(kRate, false);
  Out out;
  mix.Add(1, 0);
  mix.Add(2, 0);
  const std::vector<std::int16_t> a(441, 9), b(200, 1);
  mix.PushSamples(1, a.data(), a.size(), 10 * kMs);
  mix.PushSamples(2, b.data(), b.size(), 10 * kMs);
  mix.Pull(10 * kMs, out.sink());
  ASSERT_EQ(out.samples.size(), 200u) << "what both hold";
  EXPECT_EQ(out.samples[0], 10);
  mix.Drain(out.sink());
  ASSERT_EQ(out.samples.size(), 441u) << "everything waiting";
  EXPECT_EQ(out.samples[440], 9);
  mix.Pull(1000 * kMs, out.sink());
  EXPECT_EQ(out.samples.size(), 441u) << "no silence of the mix's own";
}

}  // namespace
}  // namespace velmora::engine

// Two render streams and two capture streams in four formats run on one
// cable for ten simulated seconds. The capture clients must receive exactly
// the saturating mix of what was played, converted to their formats, and
// every position must follow the cable clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/core/cable_mix.h"
#include "driver/core/tests/cable_fixture.h"

namespace velmora::driver {
namespace {

using test::CableFixture;
using test::Fmt;
using test::Pack;

// A triangle wave of the given period (frames) and peak.
int32_t Triangle(size_t i, size_t period, int32_t peak) {
  const size_t p = i % period;
  const int64_t half = static_cast<int64_t>(period / 2);
  const int64_t v = p < period / 2 ? static_cast<int64_t>(p) : static_cast<int64_t>(period - p);
  return static_cast<int32_t>((2 * v - half) * peak / half);
}

std::vector<uint8_t> ConvertAll(const WaveFormatExtensible& from, const WaveFormatExtensible& to, const std::vector<uint8_t>& src) {
  FormatConverter c;
  c.Clear();
  EXPECT_TRUE(c.SetUp(from, to));
  const uint64_t frames = static_cast<uint64_t>(src.size() / from.nBlockAlign) * to.nSamplesPerSec / from.nSamplesPerSec + 2;
  std::vector<uint8_t> out(frames * to.nBlockAlign);
  uint32_t used = 0, produced = 0;
  c.Convert(src.data(), static_cast<uint32_t>(src.size()), out.data(), static_cast<uint32_t>(out.size()), nullptr,
            &used, &produced);
  out.resize(produced);
  return out;
}

TEST(LoopbackScenario, CaptureGetsTheConvertedSaturatingMixAndPositionsFollowTheClock) {
  constexpr uint32_t kSeconds = 10;
  const WaveFormatExtensible fa = Fmt(44100, 16, 2);  // first stream: fixes the cable format
  const WaveFormatExtensible fb = Fmt(48000, 24, 1);
  const WaveFormatExtensible f1 = Fmt(48000, 32, 2);
  const WaveFormatExtensible f2 = Fmt(22050, 8, 1);

  std::vector<int32_t> a, b;
  for (size_t i = 0; i < 44100 * (kSeconds + 1); ++i) {
    a.push_back(Triangle(i, 101, 26000));
    a.push_back(Triangle(i, 37, -20000));
  }
  for (size_t i = 0; i < 48000 * (kSeconds + 1); ++i) b.push_back(Triangle(i, 480, 0x600000));
  const auto pa = Pack(a, 2);
  const auto pb = Pack(b, 3);

  CableFixture c;
  // Piece sizes that split frames, so frames cross mapping boundaries.
  CableStream* ra = c.Open(false, fa, 1001, pa.size());
  CableStream* rb = c.Open(false, fb, 1000, pb.size());
  CableStream* c1 = c.Open(true, f1, 999, f1.nAvgBytesPerSec * (kSeconds + 1));
  CableStream* c2 = c.Open(true, f2, 997, f2.nAvgBytesPerSec * (kSeconds + 1));
  c.PortOf(ra).Write(pa);
  c.PortOf(rb).Write(pb);
  c.PortOf(c1).OfferRoom(f1.nAvgBytesPerSec * (kSeconds + 1));
  c.PortOf(c2).OfferRoom(f2.nAvgBytesPerSec * (kSeconds + 1));
  // The port services its streams when the tick notifies it.
  c.port.onNotify = [&] {
    for (CableStream* s : {ra, rb, c1, c2}) s->MappingAvailable();
  };
  for (CableStream* s : {ra, rb, c1, c2}) c.Run(s);
  ASSERT_EQ(c.wave.CableFormat().nSamplesPerSec, 44100u);
  const uint32_t cableRate = c.wave.CableFormat().nAvgBytesPerSec;

  for (uint32_t t = 0; t < kSeconds * 1000; t += 7) {
    c.Elapse(7);
    const uint64_t total = c.wave.BytesDone();
    ASSERT_EQ(total, ((c.host.Now() - c.wave.ClockStart()) * 44100 + 5000000) / 10000000 * 4);
    for (CableStream* s : {ra, rb, c1, c2}) {
      const WaveFormatExtensible& f = s->Format();
      uint64_t pos = 0;
      s->GetPosition(&pos);
      const uint64_t ideal = total * f.nAvgBytesPerSec / cableRate;
      ASSERT_EQ(pos, ideal - ideal % f.nBlockAlign) << "t=" << t << " rate " << f.nSamplesPerSec;
    }
  }

  // What the cable carried: both render streams in the cable format, mixed
  // with saturation in list order.
  const auto ca = ConvertAll(fa, c.wave.CableFormat(), pa);
  const auto cb = ConvertAll(fb, c.wave.CableFormat(), pb);
  const size_t cableBytes = c.wave.BytesDone();
  ASSERT_GE(ca.size(), cableBytes);
  ASSERT_GE(cb.size(), cableBytes);
  std::vector<uint8_t> mix(cableBytes, 0);
  MixAdd(mix.data(), ca.data(), static_cast<uint32_t>(cableBytes), 2);
  MixAdd(mix.data(), cb.data(), static_cast<uint32_t>(cableBytes), 2);
  size_t saturated = 0;
  for (size_t i = 0; i + 1 < mix.size(); i += 2) {
    const int16_t v = static_cast<int16_t>(mix[i] | mix[i + 1] << 8);
    saturated += (v == 32767 || v == -32768) ? 1 : 0;
  }
  EXPECT_GT(saturated, 1000u);  // the fixture really exercises saturation

  for (CableStream* s : {c1, c2}) {
    const auto expected = ConvertAll(c.wave.CableFormat(), s->Format(), mix);
    const auto got = c.PortOf(s).Captured();
    const uint32_t perSecond = s->Format().nAvgBytesPerSec;
    // All but the last chunk in flight and the piece being filled.
    ASSERT_GE(got.size(), perSecond * kSeconds - perSecond / 20);
    ASSERT_LE(got.size(), expected.size());
    size_t firstDiff = got.size();
    for (size_t i = 0; i < got.size(); ++i)
      if (got[i] != expected[i]) {
        firstDiff = i;
        break;
      }
    EXPECT_EQ(firstDiff, got.size()) << "capture at " << s->Format().nSamplesPerSec << " Hz differs";
  }
  // The render clients' audio was taken in order, pieces released in order.
  for (CableStream* s : {ra, rb}) {
    const auto tags = c.PortOf(s).ReleasedTags();
    for (size_t i = 0; i < tags.size(); ++i) ASSERT_EQ(tags[i], i);
    EXPECT_GE(c.PortOf(s).Released(), s->Format().nAvgBytesPerSec * kSeconds - s->Format().nAvgBytesPerSec / 20);
  }
  for (CableStream* s : {ra, rb, c1, c2}) c.wave.DestroyStream(s);
  EXPECT_EQ(c.host.LiveAllocations(), 0u);
}

}  // namespace
}  // namespace velmora::driver

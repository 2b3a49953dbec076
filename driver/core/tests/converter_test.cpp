// Sample format converter, saturating mix and level-to-gain.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "driver/core/cable_mix.h"
#include "driver/core/format_converter.h"
#include "driver/core/tests/cable_test_util.h"

namespace velmora::driver {
namespace {

using test::Fmt;
using test::Pack;
using test::Unpack;

struct Converted {
  std::vector<uint8_t> out;
  uint32_t used = 0;
};

Converted Conv(FormatConverter& c, const std::vector<uint8_t>& src, uint32_t dstBytes, const GainPair* gains = nullptr) {
  Converted r;
  r.out.assign(dstBytes, 0xEE);
  uint32_t produced = 0;
  c.Convert(src.data(), static_cast<uint32_t>(src.size()), r.out.data(), dstBytes, gains, &r.used, &produced);
  r.out.resize(produced);
  return r;
}

TEST(ChannelMask, DefaultSpeakerMaskPerCount) {
  const struct {
    uint32_t channels, mask;
  } cases[] = {{0, 0}, {1, 0x4}, {2, 0x3}, {3, 0}, {4, 0x33}, {5, 0}, {6, 0x3F}, {7, 0}, {8, 0xFF}, {9, 0}};
  for (const auto& c : cases) EXPECT_EQ(ChannelMaskFor(c.channels), c.mask) << c.channels;
}

TEST(LevelToRatio, KnownLevels) {
  const struct {
    int32_t level;
    int32_t num, den;
  } cases[] = {
      {kLevelMute, 0, 1}, {0, 1, 1}, {-6553, 16384, 16574}, {6553, 16574, 16384},
      {-6552, 1, 1},  // less than a tenth of a dB: unity
      {-13106, 16384, 16766},  // two steps: (16574 * 16574 + 8192) >> 14
  };
  for (const auto& c : cases) {
    const GainPair g = LevelToRatio(c.level);
    EXPECT_EQ(g.num, c.num) << c.level;
    EXPECT_EQ(g.den, c.den) << c.level;
  }
}

TEST(LevelToRatio, HundredDecibelsIsAboutOneHundredThousandAndStepsStopThere) {
  const GainPair g = LevelToRatio(kLevelMinimum);
  EXPECT_EQ(g.num, 16384);
  EXPECT_NEAR(static_cast<double>(g.den) / 16384.0, 1e5, 2e3);
  const GainPair lower = LevelToRatio(-0x7FFFFFFF);
  EXPECT_EQ(lower.den, g.den);
}

TEST(LevelSettable, MuteAndMinusHundredToZero) {
  const struct {
    int32_t level;
    bool ok;
  } cases[] = {{kLevelMute, true}, {0, true}, {-0x640000, true}, {-0x640001, false}, {1, false}, {0x10000, false},
               {-0x7FFFFFFF, false}};
  for (const auto& c : cases) EXPECT_EQ(LevelSettable(c.level), c.ok) << c.level;
}

TEST(Samples, WidenToTopOfWordAndNarrowBack) {
  const struct {
    std::vector<uint8_t> bytes;
    int32_t wide;
  } cases[] = {
      {{0x80}, 0},
      {{0x00}, static_cast<int32_t>(0x80000000u)},
      {{0xFF}, 0x7F000000},
      {{0x01, 0x80}, static_cast<int32_t>(0x80010000u)},
      {{0xFF, 0x7F}, 0x7FFF0000},
      {{0x56, 0x34, 0x12}, 0x12345600},
      {{0x00, 0x00, 0x80}, static_cast<int32_t>(0x80000000u)},
      {{0x78, 0x56, 0x34, 0x12}, 0x12345678},
  };
  for (const auto& c : cases) {
    const uint32_t n = static_cast<uint32_t>(c.bytes.size());
    EXPECT_EQ(WidenSample(c.bytes.data(), n), c.wide) << n;
    std::vector<uint8_t> back(n);
    NarrowSample(c.wide, back.data(), n);
    EXPECT_EQ(back, c.bytes);
  }
  // Narrowing truncates: the low bits below the container are dropped.
  uint8_t two[2];
  NarrowSample(0x1234FFFF, two, 2);
  EXPECT_EQ(two[0], 0x34);
  EXPECT_EQ(two[1], 0x12);
}

TEST(MixAdd, SaturatesInsteadOfWrapping) {
  const struct {
    uint32_t bytes;
    int32_t a, b, sum;
  } cases[] = {
      {2, 0x7000, 0x7000, 0x7FFF},       {2, 0x7FFF, 0x7FFF, 0x7FFF}, {2, -0x7000, -0x7000, -0x8000},
      {2, 100, -50, 50},                 {2, 0x7FFF, -0x8000, -1},    {1, 0x70, 0x70, 0x7F},
      {1, -0x70, -0x70, -0x80},          {3, 0x700000, 0x100000, 0x7FFFFF},
      {4, 0x7FFFFFFF, 1, 0x7FFFFFFF},    {4, -0x7FFFFFFF - 1, -1, -0x7FFFFFFF - 1},
  };
  for (const auto& c : cases) {
    auto dst = Pack({c.a, c.a}, c.bytes);
    const auto src = Pack({c.b, c.b}, c.bytes);
    MixAdd(dst.data(), src.data(), static_cast<uint32_t>(dst.size()), c.bytes);
    EXPECT_EQ(Unpack(dst, c.bytes), (std::vector<int32_t>{c.sum, c.sum})) << c.bytes << " " << c.a << "+" << c.b;
  }
}

TEST(FormatConverter, IdenticalFormatsCopyByteForByteUpToTheSmallerSide) {
  FormatConverter c;
  c.Clear();
  ASSERT_TRUE(c.SetUp(Fmt(44100, 16, 2), Fmt(44100, 16, 2)));
  EXPECT_TRUE(c.Identical());
  const std::vector<uint8_t> src = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const Converted r = Conv(c, src, 8);
  EXPECT_EQ(r.used, 8u);
  EXPECT_EQ(r.out, std::vector<uint8_t>(src.begin(), src.begin() + 8));
  // Valid bits and masks are not compared.
  WaveFormatExtensible other = Fmt(44100, 16, 2);
  other.wValidBitsPerSample = 12;
  other.dwChannelMask = 0x600;
  FormatConverter d;
  d.Clear();
  ASSERT_TRUE(d.SetUp(Fmt(44100, 16, 2), other));
  EXPECT_TRUE(d.Identical());
}

// Expected output frame j of a linear interpolation from rs to rd, computed
// from j directly rather than step by step.
int32_t Interpolated(const std::vector<int32_t>& s, uint64_t j, uint64_t rs, uint64_t rd) {
  const uint64_t i = j * rs / rd;
  const int64_t phase = static_cast<int64_t>((j * rs) % rd);
  const int64_t p = static_cast<int64_t>(s[i]) * 65536;
  const int64_t n = static_cast<int64_t>(s[i + 1]) * 65536;
  const int64_t v = (static_cast<int64_t>(rd) * p + phase * (n - p)) / static_cast<int64_t>(rd);
  return static_cast<int32_t>(v) >> 16;
}

TEST(FormatConverter, Upsampling44100To48000InterpolatesAndCarriesPhaseAcrossCalls) {
  std::vector<int32_t> s;
  for (int i = 0; i < 4410; ++i) s.push_back((i * 977) % 60000 - 30000);
  const auto src = Pack(s, 2);

  FormatConverter whole;
  whole.Clear();
  ASSERT_TRUE(whole.SetUp(Fmt(44100, 16, 1), Fmt(48000, 16, 1)));
  EXPECT_FALSE(whole.IntegerRatio());
  const Converted all = Conv(whole, src, 2 * 6000);
  const auto out = Unpack(all.out, 2);
  ASSERT_GT(out.size(), 4790u);
  for (size_t j = 0; j < out.size(); ++j) ASSERT_EQ(out[j], Interpolated(s, j, 44100, 48000)) << j;
  EXPECT_EQ(whole.Phase(), (out.size() * 44100) % 48000);
  EXPECT_EQ(out[1], Interpolated(s, 1, 44100, 48000));

  // The same audio in odd-sized calls (whole source frames, a destination
  // that fills up mid-way) gives the same frames.
  FormatConverter pieces;
  pieces.Clear();
  ASSERT_TRUE(pieces.SetUp(Fmt(44100, 16, 1), Fmt(48000, 16, 1)));
  std::vector<int32_t> joined;
  size_t at = 0;
  const uint32_t chunks[] = {2, 14, 6, 400, 2, 1002};
  for (int k = 0; at < src.size(); ++k) {
    const uint32_t want = chunks[k % 6];
    const size_t take = std::min<size_t>(want, src.size() - at);
    std::vector<uint8_t> part(src.begin() + at, src.begin() + at + take);
    const Converted r = Conv(pieces, part, 2 * 7);
    at += r.used;
    for (int32_t v : Unpack(r.out, 2)) joined.push_back(v);
    if (r.used == 0 && r.out.empty()) break;
  }
  ASSERT_GE(joined.size(), out.size() - 1);
  for (size_t j = 0; j + 1 < out.size(); ++j) ASSERT_EQ(joined[j], out[j]) << j;
}

// Full-scale 32-bit stereo noise (with both extremes) through rate pairs
// from the smallest to the largest destination rate, against the same
// interpolation computed with a plain division, channel by channel.
TEST(FormatConverter, FullScaleInterpolationMatchesTheDividingFormula) {
  const struct {
    uint32_t from, to;
  } pairs[] = {{44100, 48000}, {200, 201}, {1000000, 999983}, {999983, 1000000}, {8000, 1000000}, {48000, 22050},
               {200000, 44100}};
  std::vector<int32_t> left, right, interleaved;
  uint32_t x = 99;
  for (int i = 0; i < 3000; ++i) {
    x = x * 1664525u + 1013904223u;
    const int32_t a = i % 7 == 0 ? INT32_MIN : static_cast<int32_t>(x);
    const int32_t b = i % 5 == 0 ? INT32_MAX : static_cast<int32_t>(x * 2654435761u);
    left.push_back(a);
    right.push_back(b);
    interleaved.push_back(a);
    interleaved.push_back(b);
  }
  auto expect = [](const std::vector<int32_t>& s, uint64_t j, uint64_t rs, uint64_t rd) {
    const uint64_t i = j * rs / rd;
    const int64_t phase = static_cast<int64_t>((j * rs) % rd);
    const int64_t p = s[i], n = s[i + 1];
    return static_cast<int32_t>((static_cast<int64_t>(rd) * p + phase * (n - p)) / static_cast<int64_t>(rd));
  };
  for (const auto& r : pairs) {
    SCOPED_TRACE(testing::Message() << r.from << "->" << r.to);
    FormatConverter c;
    c.Clear();
    ASSERT_TRUE(c.SetUp(Fmt(r.from, 32, 2), Fmt(r.to, 32, 2)));
    ASSERT_FALSE(c.IntegerRatio());
    const Converted got = Conv(c, Pack(interleaved, 4), 8 * 4000);
    const auto out = Unpack(got.out, 4);
    ASSERT_GT(out.size(), 2u);
    for (size_t j = 0; 2 * j + 1 < out.size(); ++j) {
      ASSERT_EQ(out[2 * j], expect(left, j, r.from, r.to)) << j;
      ASSERT_EQ(out[2 * j + 1], expect(right, j, r.from, r.to)) << j;
    }
  }
}

// A source rate change in the middle: the interpolation goes on from where
// it stood, passing two or three source frames per destination frame after
// an upsampling start.
TEST(FormatConverter, SourceRateChangeMidwayContinuesFromWhereItStood) {
  std::vector<int32_t> s;
  uint32_t x = 7;
  for (int i = 0; i < 8000; ++i) s.push_back(static_cast<int32_t>(x = x * 1664525u + 1013904223u));
  const auto src = Pack(s, 4);
  auto expect = [&](uint64_t at, uint64_t rd) {  // `at`: source position in 1/rd frames
    const uint64_t i = at / rd;
    const int64_t phase = static_cast<int64_t>(at % rd);
    const int64_t p = s[i], n = s[i + 1];
    return static_cast<int32_t>((static_cast<int64_t>(rd) * p + phase * (n - p)) / static_cast<int64_t>(rd));
  };
  FormatConverter c;
  c.Clear();
  ASSERT_TRUE(c.SetUp(Fmt(44100, 32, 1), Fmt(48000, 32, 1)));
  const uint32_t first = 1000;
  const Converted a = Conv(c, src, 4 * first);
  ASSERT_EQ(a.out.size(), 4u * first);
  c.SetSourceRate(100000);
  ASSERT_FALSE(c.IntegerRatio());
  const std::vector<uint8_t> rest(src.begin() + a.used, src.end());
  const Converted b = Conv(c, rest, 4 * 3000);
  const auto before = Unpack(a.out, 4), after = Unpack(b.out, 4);
  ASSERT_GT(after.size(), 2000u);
  for (uint64_t j = 0; j < first; ++j) ASSERT_EQ(before[j], expect(j * 44100, 48000)) << j;
  const uint64_t start = first * 44100;
  for (uint64_t k = 0; k < after.size(); ++k) ASSERT_EQ(after[k], expect(start + k * 100000, 48000)) << k;
}

TEST(RateDivider, TruncatesLikeDivisionOverTheWholeDividendRange) {
  const uint32_t divisors[] = {2, 3, 127, 128, 129, 200, 201, 255, 256, 257, 22050, 44100, 48000, 65536, 999983, 1000000, 1u << 20};
  for (uint32_t d : divisors) {
    const int64_t top = static_cast<int64_t>(d) << 31;  // the quotient of a 32-bit sample
    RateDivider r;
    r.SetUp(d);
    std::vector<int64_t> n = {0, 1, -1, top, -top, static_cast<int64_t>(d) - 1, static_cast<int64_t>(d),
                              static_cast<int64_t>(d) + 1, -static_cast<int64_t>(d)};
    // Multiples of d and their neighbours up to the top, where a reciprocal
    // that is a little off shows first.
    for (int64_t k = top / d; k > 0; k /= 3) {
      for (int64_t e = -1; e <= 1; ++e) {
        n.push_back(k * d + e);
        n.push_back(-(k * d + e));
      }
    }
    uint64_t x = d;
    for (int i = 0; i < 2000; ++i) {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      n.push_back(static_cast<int64_t>(x % static_cast<uint64_t>(top)) * (i % 2 ? -1 : 1));
    }
    for (int64_t v : n) {
      if (v > top || v < -top) continue;
      ASSERT_EQ(r.Divide(v), v / static_cast<int64_t>(d)) << v << " / " << d;
    }
  }
}

TEST(FormatConverter, Downsampling96000To48000TakesEverySecondFrame) {
  std::vector<int32_t> s;
  for (int i = 0; i < 200; ++i) s.push_back(i * 101 - 9000);
  FormatConverter c;
  c.Clear();
  ASSERT_TRUE(c.SetUp(Fmt(96000, 16, 1), Fmt(48000, 16, 1)));
  EXPECT_TRUE(c.IntegerRatio());
  const Converted r = Conv(c, Pack(s, 2), 2 * 100);
  const auto out = Unpack(r.out, 2);
  ASSERT_EQ(out.size(), 100u);
  for (size_t j = 0; j < out.size(); ++j) EXPECT_EQ(out[j], s[2 * j]) << j;
  EXPECT_EQ(c.Phase(), 0u);
}

TEST(FormatConverter, FixedChannelMappings) {
  const struct {
    uint32_t from, to;
    std::vector<int32_t> in, out;
  } cases[] = {
      {2, 4, {1000, -2000}, {1000, -2000, 1000, -2000}},
      {2, 1, {1001, 2000}, {1500}},
      {2, 1, {-1001, 0}, {-501}},  // (L + R) / 2 truncates toward zero
      {1, 2, {-1234}, {-1234, -1234}},
      {6, 2, {600, 1200, 0, 0, -600, 3000}, {700, 700}},
      {3, 1, {300, 300, 301}, {300}},
      {4, 2, {100, 200, 300, 400}, {250, 250}},
  };
  for (const auto& t : cases) {
    FormatConverter c;
    c.Clear();
    ASSERT_TRUE(c.SetUp(Fmt(48000, 16, t.from), Fmt(48000, 16, t.to)));
    std::vector<int32_t> two = t.in;
    two.insert(two.end(), t.in.begin(), t.in.end());
    const Converted r = Conv(c, Pack(two, 2), 2 * t.to * 2);
    std::vector<int32_t> expect = t.out;
    expect.insert(expect.end(), t.out.begin(), t.out.end());
    EXPECT_EQ(Unpack(r.out, 2), expect) << t.from << "->" << t.to;
  }
}

TEST(FormatConverter, ContainerSizesWidenAndNarrow) {
  const struct {
    uint32_t fromBits, toBits;
    std::vector<int32_t> in, out;
  } cases[] = {
      {8, 16, {0, 127, -128}, {0, 0x7F00, -0x8000}},
      {16, 8, {0x7FFF, -0x8000, 0x00FF}, {0x7F, -0x80, 0}},
      {16, 24, {0x1234}, {0x123400}},
      {24, 32, {-1}, {-256}},
      {32, 16, {0x12345678}, {0x1234}},
  };
  for (const auto& t : cases) {
    FormatConverter c;
    c.Clear();
    ASSERT_TRUE(c.SetUp(Fmt(8000, t.fromBits, 1), Fmt(8000, t.toBits, 1)));
    EXPECT_FALSE(c.Identical());
    const Converted r = Conv(c, Pack(t.in, t.fromBits / 8), 64);
    EXPECT_EQ(Unpack(r.out, t.toBits / 8), t.out) << t.fromBits << "->" << t.toBits;
  }
}

TEST(FormatConverter, GainPairsPerSourceChannelRoundToNearest) {
  FormatConverter c;
  c.Clear();
  ASSERT_TRUE(c.SetUp(Fmt(48000, 32, 2), Fmt(48000, 32, 2)));
  GainPair gains[8];
  for (auto& g : gains) g = GainPair{1, 1};
  gains[0] = GainPair{1, 2};
  gains[1] = GainPair{0, 1};
  // With gains the identical formats go through the frame path, which holds
  // one frame back for interpolation.
  const Converted r = Conv(c, Pack({3, 1000, 5, 7}, 4), 16, gains);
  EXPECT_EQ(Unpack(r.out, 4), (std::vector<int32_t>{2, 0}));  // (3 + 1) / 2 = 2
}

TEST(FormatConverter, SetSourceRateSwitchesToIntegerRatio) {
  FormatConverter c;
  c.Clear();
  ASSERT_TRUE(c.SetUp(Fmt(48000, 16, 1), Fmt(48000, 16, 1)));
  ASSERT_TRUE(c.Identical());
  c.SetSourceRate(96000);
  EXPECT_FALSE(c.Identical());
  EXPECT_TRUE(c.IntegerRatio());
  EXPECT_EQ(c.Source().nAvgBytesPerSec, 192000u);
  const Converted r = Conv(c, Pack({1, 2, 3, 4, 5, 6}, 2), 6);
  EXPECT_EQ(Unpack(r.out, 2), (std::vector<int32_t>{1, 3, 5}));
}

TEST(FormatConverter, RefusesFormatsItCannotTake) {
  auto with = [](auto change) {
    WaveFormatExtensible f = Fmt(48000, 16, 2);
    change(f);
    return f;
  };
  const WaveFormatExtensible bad[] = {
      with([](WaveFormatExtensible& f) { f.wFormatTag = kWaveFormatPcm; }),
      with([](WaveFormatExtensible& f) { f.SubFormat.data1 = 3; }),  // float
      with([](WaveFormatExtensible& f) { f.nSamplesPerSec = 0; }),
      with([](WaveFormatExtensible& f) { f.nSamplesPerSec = 199; }),
      with([](WaveFormatExtensible& f) { f.nSamplesPerSec = 1000001; }),
      with([](WaveFormatExtensible& f) { f.wBitsPerSample = 0; }),
      with([](WaveFormatExtensible& f) { f.wBitsPerSample = 7; }),
      with([](WaveFormatExtensible& f) { f.wBitsPerSample = 64; }),
      with([](WaveFormatExtensible& f) { f.nChannels = 0; }),
      with([](WaveFormatExtensible& f) { f.nChannels = 9; }),
      with([](WaveFormatExtensible& f) { f.nBlockAlign = 0; }),
      with([](WaveFormatExtensible& f) { f.nBlockAlign = 65535; }),
      with([](WaveFormatExtensible& f) { f.nAvgBytesPerSec = 0; }),
      with([](WaveFormatExtensible& f) { f.nAvgBytesPerSec = 1; }),
  };
  for (const auto& f : bad) {
    for (int side = 0; side < 2; ++side) {
      FormatConverter c;
      c.Clear();
      EXPECT_FALSE(side ? c.SetUp(f, Fmt(48000, 16, 2)) : c.SetUp(Fmt(48000, 16, 2), f));
      EXPECT_FALSE(c.Valid());
      uint8_t src[64] = {}, dst[64];
      uint32_t used = 1, produced = 1;
      c.Convert(src, sizeof src, dst, sizeof dst, nullptr, &used, &produced);
      EXPECT_EQ(used, 0u);
      EXPECT_EQ(produced, 0u);
    }
  }
}

}  // namespace
}  // namespace velmora::driver

// Data-range intersection and the parsing of a new stream's data format.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/core/intersection_format.h"

namespace velmora::driver {
namespace {

KsDataRangeAudio ClientRange(uint32_t maxChannels, uint32_t minBits, uint32_t maxBits, uint32_t minRate,
                             uint32_t maxRate, const Guid& specifier = kSpecifierWaveFormatEx) {
  KsDataRangeAudio r{};
  r.DataRange = {sizeof(KsDataRangeAudio), 0, 0, 0, kFormatTypeAudio, kSubtypePcm, specifier};
  r.MaximumChannels = maxChannels;
  r.MinimumBitsPerSample = minBits;
  r.MaximumBitsPerSample = maxBits;
  r.MinimumSampleFrequency = minRate;
  r.MaximumSampleFrequency = maxRate;
  return r;
}

constexpr FormatRange kConfigured = {22050, 48000, 8, 16, 1, 2};

TEST(Intersection, SizesAndStatuses) {
  const KsDataRangeAudio client = ClientRange(8, 8, 32, 200, 192000);
  KsDataRangeAudio notPcm = client;
  notPcm.DataRange.SubFormat = kSubtypeAnalog;
  KsDataRangeAudio noSpecifier = client;
  noSpecifier.DataRange.Specifier = kSpecifierNone;
  const KsDataRangeAudio tooLow = ClientRange(2, 8, 16, 8000, 11025);  // below the offered 22050

  struct Case {
    const KsDataRangeAudio* range;
    uint32_t rangeSize;
    uint32_t resultSize;
    NtStatus status;
    uint32_t length;
  };
  const Case cases[] = {
      {&client, 88, 0, kStatusBufferOverflow, 104},   {&client, 88, 103, kStatusBufferTooSmall, 0},
      {&client, 88, 104, kStatusSuccess, 104},        {&client, 88, 500, kStatusSuccess, 104},
      {&notPcm, 88, 104, kStatusNoMatch, 0},          {&noSpecifier, 88, 104, kStatusNoMatch, 0},
      {&client, 64, 104, kStatusNoMatch, 0},          {&tooLow, 88, 104, kStatusNoMatch, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rangeSize << "/" << c.resultSize);
    std::vector<uint8_t> out(c.resultSize + 4, 0xEE);
    uint32_t length = 12345;
    EXPECT_EQ(DataRangeIntersection(c.range, c.rangeSize, kConfigured, c.resultSize ? out.data() : nullptr,
                                    c.resultSize, &length),
              c.status);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(out[c.resultSize], 0xEE);
  }
}

// What the intersection answers is what a client then creates its pin with:
// the answer must parse back to the same format, for both specifiers.
TEST(Intersection, AnswerParsesBackAsTheNewStreamFormat) {
  struct Case {
    const Guid* specifier;
    uint32_t size;
  };
  for (const Case& c : {Case{&kSpecifierWaveFormatEx, 104}, Case{&kSpecifierDsound, 112}}) {
    const KsDataRangeAudio client = ClientRange(2, 8, 16, 8000, 44100, *c.specifier);
    uint32_t length = 0;
    EXPECT_EQ(DataRangeIntersection(&client, sizeof(client), kConfigured, nullptr, 0, &length), kStatusBufferOverflow);
    EXPECT_EQ(length, c.size);
    std::vector<uint8_t> small(c.size - 1);
    EXPECT_EQ(DataRangeIntersection(&client, sizeof(client), kConfigured, small.data(), c.size - 1, &length),
              kStatusBufferTooSmall);
    std::vector<uint8_t> out(c.size + 4, 0xEE);
    ASSERT_EQ(DataRangeIntersection(&client, sizeof(client), kConfigured, out.data(), c.size, &length), kStatusSuccess);
    EXPECT_EQ(length, c.size);
    EXPECT_EQ(out[c.size], 0xEE);
    WaveFormatExtensible f;
    ASSERT_EQ(ParseStreamFormat(out.data(), length, &f), kStatusSuccess);
    const WaveFormatExtensible want = MakeCableFormat(44100, 16, 2);
    EXPECT_EQ(std::memcmp(&f, &want, sizeof(f)), 0);
  }
}

TEST(Intersection, BestFormatInsideBothRanges) {
  struct Case {
    KsDataRangeAudio client;
    FormatRange offered;
    uint32_t rate, bits, channels, blockAlign;
  };
  const Case cases[] = {
      {ClientRange(8, 8, 32, 200, 192000), kConfigured, 48000, 16, 2, 4},
      {ClientRange(1, 8, 8, 8000, 44100), kConfigured, 44100, 8, 1, 1},
      {ClientRange(6, 8, 24, 200, 96000), kBuiltInRange, 96000, 24, 6, 18},
      // 20 valid bits travel in 24-bit containers and stay 20 valid bits.
      {ClientRange(8, 8, 20, 200, 1000000), kBuiltInRange, 1000000, 20, 8, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    KsDataFormatWaveExt out;
    uint32_t length = 0;
    ASSERT_EQ(DataRangeIntersection(&c.client, sizeof(c.client), c.offered, &out, sizeof(out), &length),
              kStatusSuccess);
    EXPECT_EQ(out.DataFormat.FormatSize, 104u);
    EXPECT_EQ(out.DataFormat.SampleSize, c.blockAlign);
    EXPECT_TRUE(GuidEqual(out.DataFormat.Specifier, c.client.DataRange.Specifier));
    EXPECT_EQ(out.WaveFormat.wFormatTag, kWaveFormatExtensible);
    EXPECT_EQ(out.WaveFormat.nSamplesPerSec, c.rate);
    EXPECT_EQ(out.WaveFormat.wValidBitsPerSample, c.bits);
    EXPECT_EQ(out.WaveFormat.nChannels, c.channels);
    EXPECT_EQ(out.WaveFormat.nBlockAlign, c.blockAlign);
    EXPECT_EQ(out.WaveFormat.nAvgBytesPerSec, c.blockAlign * c.rate);
    EXPECT_EQ(out.WaveFormat.dwChannelMask, ChannelMaskFor(c.channels));
  }
}

// A client data format: KSDATAFORMAT head + (DSOUND: 8 bytes of buffer
// description) + the wave format bytes.
std::vector<uint8_t> DataFormat(const Guid& specifier, const void* wave, size_t waveBytes) {
  const uint32_t at = GuidEqual(specifier, kSpecifierDsound) ? 72 : 64;
  std::vector<uint8_t> b(at + waveBytes, 0);
  KsDataFormat head = {static_cast<uint32_t>(b.size()), 0, 0, 0, kFormatTypeAudio, kSubtypePcm, specifier};
  std::memcpy(b.data(), &head, sizeof(head));
  std::memcpy(b.data() + at, wave, waveBytes);
  return b;
}

WaveFormatExtensible PlainPcm(uint16_t channels, uint32_t rate, uint16_t bits) {
  WaveFormatExtensible f{};
  f.wFormatTag = kWaveFormatPcm;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  f.cbSize = 0;
  return f;
}

TEST(NewStreamFormat, PlainPcmIsWidened) {
  for (const Guid* spec : {&kSpecifierWaveFormatEx, &kSpecifierDsound}) {
    const WaveFormatExtensible pcm = PlainPcm(6, 44100, 16);
    const std::vector<uint8_t> df = DataFormat(*spec, &pcm, kWaveFormatExSize);
    WaveFormatExtensible f;
    ASSERT_EQ(ParseStreamFormat(df.data(), static_cast<uint32_t>(df.size()), &f), kStatusSuccess);
    EXPECT_EQ(f.wFormatTag, kWaveFormatExtensible);
    EXPECT_EQ(f.cbSize, kExtensibleCbSize);
    EXPECT_EQ(f.wValidBitsPerSample, 16);
    EXPECT_EQ(f.dwChannelMask, 0x3Fu);
    EXPECT_TRUE(GuidEqual(f.SubFormat, kSubtypePcm));
    EXPECT_EQ(f.nSamplesPerSec, 44100u);
    EXPECT_EQ(f.nBlockAlign, 12);
  }
}

TEST(NewStreamFormat, ExtensibleIsTakenWithItsTagForced) {
  WaveFormatExtensible ext = MakeCableFormat(48000, 24, 2);
  ext.wValidBitsPerSample = 20;  // 20 valid bits in 24-bit containers
  ext.wFormatTag = 0x1234;  // anything: an extensible layout is recognised by its size and subformat
  ext.dwChannelMask = 0x600;
  const std::vector<uint8_t> df = DataFormat(kSpecifierWaveFormatEx, &ext, sizeof(ext));
  WaveFormatExtensible f;
  ASSERT_EQ(ParseStreamFormat(df.data(), static_cast<uint32_t>(df.size()), &f), kStatusSuccess);
  EXPECT_EQ(f.wFormatTag, kWaveFormatExtensible);
  EXPECT_EQ(f.wValidBitsPerSample, 20);
  EXPECT_EQ(f.wBitsPerSample, 24);
  EXPECT_EQ(f.dwChannelMask, 0x600u);
}

TEST(NewStreamFormat, Refusals) {
  const WaveFormatExtensible pcm = PlainPcm(2, 48000, 16);
  WaveFormatExtensible ext = MakeCableFormat(48000, 16, 2);
  WaveFormatExtensible zeroValid = ext;
  zeroValid.wValidBitsPerSample = 0;
  WaveFormatExtensible otherSub = ext;
  otherSub.SubFormat = kSubtypeAnalog;
  WaveFormatExtensible floatTag = pcm;
  floatTag.wFormatTag = 3;  // IEEE float, not PCM
  WaveFormatExtensible oddCb = pcm;
  oddCb.cbSize = 10;

  std::vector<uint8_t> wrongMajor = DataFormat(kSpecifierWaveFormatEx, &pcm, 18);
  wrongMajor[32] ^= 1;  // MajorFormat starts at 16; flip inside SubFormat at 32
  std::vector<uint8_t> noneSpec = DataFormat(kSpecifierNone, &pcm, 18);

  struct Case {
    const char* what;
    std::vector<uint8_t> df;
    size_t size;
  };
  const std::vector<uint8_t> good = DataFormat(kSpecifierWaveFormatEx, &pcm, 18);
  const std::vector<uint8_t> goodDs = DataFormat(kSpecifierDsound, &pcm, 18);
  const std::vector<uint8_t> goodExt = DataFormat(kSpecifierWaveFormatEx, &ext, 40);
  const Case cases[] = {
      {"shorter than the head", good, 63},
      {"wfx shorter than 82", good, 81},
      {"dsound shorter than 90", goodDs, 89},
      {"extensible cut short", goodExt, 103},
      {"not PCM", wrongMajor, wrongMajor.size()},
      {"unknown specifier", noneSpec, noneSpec.size()},
      {"no valid bits", DataFormat(kSpecifierWaveFormatEx, &zeroValid, 40), 104},
      {"other subformat", DataFormat(kSpecifierWaveFormatEx, &otherSub, 40), 104},
      {"float tag", DataFormat(kSpecifierWaveFormatEx, &floatTag, 18), 82},
      {"odd cbSize", DataFormat(kSpecifierWaveFormatEx, &oddCb, 18), 82},
  };
  for (const Case& c : cases) {
    WaveFormatExtensible f{};
    EXPECT_EQ(ParseStreamFormat(c.df.data(), static_cast<uint32_t>(c.size), &f), kStatusInvalidParameter) << c.what;
  }
  WaveFormatExtensible f;
  EXPECT_EQ(ParseStreamFormat(good.data(), 82, &f), kStatusSuccess);
  EXPECT_EQ(ParseStreamFormat(goodDs.data(), 90, &f), kStatusSuccess);
  EXPECT_EQ(ParseStreamFormat(goodExt.data(), 104, &f), kStatusSuccess);
}

bool Only48k(void*, const WaveFormatExtensible& f) { return f.nSamplesPerSec == 48000; }

TEST(ProposedFormat, StreamingPinsOnlyAndTheCheckDecides) {
  const WaveFormatExtensible at48 = PlainPcm(2, 48000, 16), at44 = PlainPcm(2, 44100, 16);
  std::vector<uint8_t> a = DataFormat(kSpecifierWaveFormatEx, &at48, 18);
  std::vector<uint8_t> b = DataFormat(kSpecifierWaveFormatEx, &at44, 18);
  struct Case {
    std::vector<uint8_t>* df;
    uint32_t pin;
    NtStatus status;
  };
  const Case cases[] = {{&a, 0, kStatusSuccess},
                        {&a, 2, kStatusSuccess},
                        {&b, 2, kStatusNoMatch},
                        {&a, 1, kStatusInvalidParameter},
                        {&a, 3, kStatusInvalidParameter}};
  for (const Case& c : cases) {
    PropertyRequest r{kPropSet, nullptr, 0, c.df->data(), static_cast<uint32_t>(c.df->size())};
    EXPECT_EQ(AnswerProposedFormat(r, c.pin, Only48k, nullptr), c.status) << c.pin;
  }
  PropertyRequest small{kPropSet, nullptr, 0, a.data(), 10};
  EXPECT_EQ(AnswerProposedFormat(small, 0, Only48k, nullptr), kStatusBufferTooSmall);
}

}  // namespace
}  // namespace velmora::driver

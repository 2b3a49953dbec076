// The request layouts sent to drivers, byte for byte, and the error texts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "repeater/core/error_report.h"
#include "repeater/core/ks_layout.h"
#include "repeater/core/stream_format.h"

namespace velmora::repeater {
namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t off) {
  return static_cast<uint32_t>(b.at(off)) | static_cast<uint32_t>(b.at(off + 1)) << 8 |
         static_cast<uint32_t>(b.at(off + 2)) << 16 | static_cast<uint32_t>(b.at(off + 3)) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t off) {
  return static_cast<uint16_t>(b.at(off) | b.at(off + 1) << 8);
}
// The GUID as Windows stores it: Data1..Data3 little-endian, then Data4.
std::vector<uint8_t> GuidBytes(uint32_t d1, uint16_t d2, uint16_t d3, std::vector<uint8_t> d4) {
  std::vector<uint8_t> v = {uint8_t(d1), uint8_t(d1 >> 8), uint8_t(d1 >> 16), uint8_t(d1 >> 24),
                            uint8_t(d2), uint8_t(d2 >> 8), uint8_t(d3),       uint8_t(d3 >> 8)};
  v.resize(16);
  for (size_t i = 0; i < 8 && i < d4.size(); ++i) v[8 + i] = d4[i];
  return v;
}
std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, size_t off, size_t n) {
  return std::vector<uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(off),
                              b.begin() + static_cast<std::ptrdiff_t>(off + n));
}
template <typename T>
std::vector<uint8_t> Bytes(const T& t) {
  std::vector<uint8_t> v(sizeof t);
  std::memcpy(v.data(), &t, sizeof t);
  return v;
}

const std::vector<uint8_t> kPinSet =
    GuidBytes(0x8C134960, 0x51AD, 0x11CF, {0x87, 0x8A, 0x94, 0xF8, 0x01, 0xC1, 0x00, 0x00});
const std::vector<uint8_t> kAudio =
    GuidBytes(0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
const std::vector<uint8_t> kPcm =
    GuidBytes(0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
const std::vector<uint8_t> kFloat =
    GuidBytes(0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
const std::vector<uint8_t> kSpecifier =
    GuidBytes(0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A});
const std::vector<uint8_t> kInterfaceStd =
    GuidBytes(0x1A8766A0, 0x62CE, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00});
const std::vector<uint8_t> kMediumStd =
    GuidBytes(0x4747B320, 0x62CE, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00});

TEST(KsLayout, PinPropertyRequest) {
  const std::vector<uint8_t> b = Bytes(MakePinProperty(KSPROPSETID_Pin, KSPROPERTY_PIN_CTYPES, 0xFFFFFFFFu));
  ASSERT_EQ(b.size(), 32u);
  EXPECT_EQ(Slice(b, 0, 16), kPinSet);
  EXPECT_EQ(U32(b, 16), 1u);           // Id
  EXPECT_EQ(U32(b, 20), 1u);           // get
  EXPECT_EQ(U32(b, 24), 0xFFFFFFFFu);  // PinId -1
  EXPECT_EQ(U32(b, 28), 0u);
  const std::vector<uint8_t> s = Bytes(MakeProperty(KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, 2));
  EXPECT_EQ(Slice(s, 0, 16), GuidBytes(0x1D58C920, 0xAC9B, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0, 0}));
  EXPECT_EQ(U32(s, 20), 2u);
}

TEST(KsLayout, PinConnectWithFormat) {
  struct Case {
    uint32_t rate, bits, channels, mask;
    bool standard;
    uint16_t tag;
    uint32_t formatSize;
    const std::vector<uint8_t>* sub;
  };
  const Case cases[] = {
      {44100, 16, 2, 0x3, true, WAVE_FORMAT_PCM, 82, &kPcm},
      {48000, 24, 2, 0x3, false, WAVE_FORMAT_EXTENSIBLE, 104, &kPcm},  // 24 bits: extensible
      {44100, 16, 4, 0x107, true, WAVE_FORMAT_EXTENSIBLE, 104, &kPcm},
  };
  const size_t connect = sizeof(void*) == 4 ? 64 : 72;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits * 100 + c.channels);
    const WaveFormatExtensible f = BuildStreamFormat(c.rate, c.bits, c.channels, c.mask);
    const std::vector<uint8_t> b = BuildPinConnect(7, c.standard, f);
    ASSERT_EQ(b.size(), connect + 64 + 40);
    EXPECT_EQ(Slice(b, 0, 16), kInterfaceStd);
    EXPECT_EQ(U32(b, 16), c.standard ? 0u : 1u);  // standard or looped streaming
    EXPECT_EQ(U32(b, 20), 0u);
    EXPECT_EQ(Slice(b, 24, 16), kMediumStd);
    EXPECT_EQ(U32(b, 40), 0u);
    EXPECT_EQ(U32(b, 48), 7u);  // PinId
    for (size_t i = 52; i < connect - 8; ++i) EXPECT_EQ(b[i], 0) << i;  // PinToHandle 0
    EXPECT_EQ(U32(b, connect - 8), 0x40000000u);
    EXPECT_EQ(U32(b, connect - 4), 1u);
    const size_t df = connect;
    EXPECT_EQ(U32(b, df), c.formatSize);
    EXPECT_EQ(U32(b, df + 4), 0u);
    EXPECT_EQ(U32(b, df + 8), 0u);
    EXPECT_EQ(U32(b, df + 12), 0u);
    EXPECT_EQ(Slice(b, df + 16, 16), kAudio);
    EXPECT_EQ(Slice(b, df + 32, 16), *c.sub);
    EXPECT_EQ(Slice(b, df + 48, 16), kSpecifier);
    const size_t wf = df + 64;
    EXPECT_EQ(U16(b, wf), c.tag);
    EXPECT_EQ(U16(b, wf + 2), c.channels);
    EXPECT_EQ(U32(b, wf + 4), c.rate);
    const uint32_t block = (c.bits + 7) / 8 * c.channels;
    EXPECT_EQ(U32(b, wf + 8), c.rate * block);
    EXPECT_EQ(U16(b, wf + 12), block);
    EXPECT_EQ(U16(b, wf + 14), (c.bits + 7) / 8 * 8);
    EXPECT_EQ(U16(b, wf + 16), c.tag == WAVE_FORMAT_PCM ? 0 : 22);
    EXPECT_EQ(U16(b, wf + 18), c.bits);
    EXPECT_EQ(U32(b, wf + 20), c.mask);
    EXPECT_EQ(Slice(b, wf + 24, 16), kPcm);
  }
  WaveFormatExtensible fl = BuildStreamFormat(44100, 32, 2, 3);
  fl.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  EXPECT_EQ(Slice(BuildPinConnect(0, true, fl), connect + 32, 16), kFloat);
}

TEST(KsLayout, StreamHeaderAndRtBuffer) {
  uint8_t data[4];
  KsStreamHeader h;
  InitStreamHeader(h, data, 1412);
  const std::vector<uint8_t> b = Bytes(h);
  ASSERT_EQ(b.size(), sizeof(void*) == 4 ? 48u : 56u);
  EXPECT_EQ(U32(b, 0), b.size());  // Size
  EXPECT_EQ(U32(b, 32), 1412u);    // FrameExtent
  EXPECT_EQ(U32(b, 36), 0u);       // DataUsed
  void* p;
  std::memcpy(&p, b.data() + 40, sizeof p);
  EXPECT_EQ(p, data);
  const std::vector<uint8_t> r = Bytes(MakeRtBufferProperty(35300));
  EXPECT_EQ(Slice(r, 0, 16), GuidBytes(0xA855A48C, 0x2F78, 0x4729, {0x90, 0x51, 0x19, 0x68, 0x74, 0x6B, 0x9E, 0xEF}));
  EXPECT_EQ(U32(r, 16), 1u);
  EXPECT_EQ(U32(r, 24 + sizeof(void*)), 35300u);
}

TEST(StreamFormat, PlainOrExtensible) {
  struct Case {
    uint32_t bits, channels, mask;
    bool extensible;
  };
  const Case cases[] = {{16, 2, 0x3, false}, {16, 4, 0x107, true}, {16, 1, 0x4, false}, {16, 1, 0x1, true},
                        {24, 2, 0x3, true},  {20, 2, 0x3, true},   {8, 2, 0x3, false},  {16, 2, 0, true},
                        {16, 3, 0x7, true}};
  for (const Case& c : cases) {
    const WaveFormatExtensible f = BuildStreamFormat(44100, c.bits, c.channels, c.mask);
    EXPECT_EQ(f.wFormatTag == WAVE_FORMAT_EXTENSIBLE, c.extensible) << c.bits << "/" << c.channels;
  }
  EXPECT_EQ(BuildStreamFormat(44100, 20, 2, 3).wBitsPerSample, 24);
  EXPECT_EQ(BuildStreamFormat(44100, 20, 2, 3).wValidBitsPerSample, 20);
}

TEST(StreamFormat, PartSizeAndPeriods) {
  struct Case {
    uint32_t rate, bits, channels, ms, parts;
    bool ok;
    uint32_t part;
    uint32_t poll, meter;
  };
  const Case cases[] = {
      {44100, 16, 2, 200, 25, true, 1412, 4, 50},
      {8000, 8, 1, 5, 1, true, 40, 2, 50},
      {8000, 8, 1, 5, 256, false, 0, 1, 50},  // below one frame
      {44100, 16, 2, 8000, 10, true, 141120, 10, 200},
      {1000000, 32, 9, 10000, 1, false, 0, 10, 200},  // the 32-bit product overflows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms * 1000 + c.parts);
    const WaveFormatExtensible f = BuildStreamFormat(c.rate, c.bits, c.channels, DefaultChannelMask(c.channels));
    uint32_t part = 0;
    std::string error;
    EXPECT_EQ(ComputePartSize(c.ms, c.parts, f, part, error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(part, c.part);
    }
    if (c.ms == 5 && c.parts == 256) {
      EXPECT_EQ(error, "Buffer size too small.\nIncrease buffer length or decrease number of buffers");
    }
    EXPECT_EQ(PollPeriodMs(c.ms, c.parts), c.poll);
    EXPECT_EQ(MeterIntervalMs(c.ms, c.parts), c.meter);
  }
  EXPECT_EQ(1412u * 25u, 35300u);
}

TEST(StreamFormat, ChannelLevels) {
  // Two frames of stereo: left +-16384 (a quarter of full scale), right 0 / -32768.
  const int16_t s16[] = {16384, 0, -16384, -32768};
  uint32_t lv[kMaxChannels];
  WaveFormatExtensible f = BuildStreamFormat(44100, 16, 2, 3);
  ChannelLevels(reinterpret_cast<const uint8_t*>(s16), sizeof s16, f, lv);
  EXPECT_EQ(lv[0], 16384u << 16);
  EXPECT_EQ(lv[1], 0x40000000u);  // (0 + 2^31) / 2
  EXPECT_EQ(LevelMeterPercent(lv[0]), 100u);  // half-scale mean shows full (10737418 x 100)
  EXPECT_EQ(LevelMeterPercent(0x40000000u / 2), 50u);
  // 8-bit: unsigned around 0x80.
  const uint8_t s8[] = {0x80, 0xC0, 0x40, 0x00};
  f = BuildStreamFormat(8000, 8, 1, 4);
  ChannelLevels(s8, sizeof s8, f, lv);
  EXPECT_EQ(lv[0], 0x40000000u);  // (0 + 2^30 + 2^30 + 2^31) / 4
  // 24-bit mono: 0x400000 is a half.
  const uint8_t s24[] = {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0};
  f = BuildStreamFormat(8000, 24, 1, 4);
  ChannelLevels(s24, sizeof s24, f, lv);
  EXPECT_EQ(lv[0], 0x40000000u);
  // A partial frame does not count; nothing at all gives 0.
  f = BuildStreamFormat(8000, 16, 2, 3);
  ChannelLevels(reinterpret_cast<const uint8_t*>(s16), 3, f, lv);
  EXPECT_EQ(lv[0], 0u);
}

std::string FakeSystemText(uint32_t code) {
  return code == 5 ? "Access is denied.\r\n" : code == 0x800F0204 ? "The device is not there. " : "";
}

TEST(ErrorText, PrefixAndSources) {
  struct Case {
    uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {5, "0/5 - Access is denied."},
      {0xE0630001, "u99/1 - No appropriate pin found"},
      {0xE0630002, "u99/2 - Overlapped DeviceIoControl returned TRUE"},
      {0xE0000204, "15/516 - The device is not there."},  // SetupAPI code in its HRESULT form
      {1234, "0/1234"},                                   // no text: no " - "
      {0x20000007, "u0/7"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatErrorText(c.code, FakeSystemText), c.text) << c.code;
  EXPECT_EQ(GuidText(KSCATEGORY_CAPTURE), "65e8773d-8f56-11d0-a3b9-00a0c9223196");
}

// Data ranges and interfaces come from drivers: read only within their size.
TEST(DriverAnswers, RangesAndInterfaces) {
  auto ranges = [](std::vector<std::pair<Guid, Guid>> list, uint32_t extra) {
    std::vector<uint8_t> b(8);
    for (auto& r : list) {
      KsDataFormat f{};
      f.FormatSize = static_cast<uint32_t>(sizeof f) + extra;
      f.MajorFormat = r.first;
      f.SubFormat = r.second;
      const size_t off = b.size();
      b.resize(off + ((sizeof f + extra + 7) & ~size_t{7}));
      std::memcpy(b.data() + off, &f, sizeof f);
    }
    const KsMultipleItem head{static_cast<uint32_t>(b.size()), static_cast<uint32_t>(list.size())};
    std::memcpy(b.data(), &head, sizeof head);
    return b;
  };
  const Guid other = kSpecifierWaveFormatEx;
  auto pcmSecond = ranges({{kFormatTypeAudio, other}, {kFormatTypeAudio, kSubtypePcm}}, 20);
  EXPECT_TRUE(HasPcmAudioRange(pcmSecond.data(), pcmSecond.size()));
  EXPECT_FALSE(HasPcmAudioRange(pcmSecond.data(), pcmSecond.size() - 30));  // cut inside the second range
  auto none = ranges({{kFormatTypeAudio, other}}, 0);
  EXPECT_FALSE(HasPcmAudioRange(none.data(), none.size()));
  auto lying = ranges({{other, other}, {kFormatTypeAudio, kSubtypePcm}}, 0);
  lying[8] = 0;  // a range claiming zero size must not loop or be skipped over
  EXPECT_FALSE(HasPcmAudioRange(lying.data(), lying.size()));

  std::vector<uint8_t> ifs(8 + 2 * sizeof(KsProperty));
  const KsMultipleItem head{static_cast<uint32_t>(ifs.size()), 2};
  const KsProperty looped{KSINTERFACESETID_Standard, 1, 0}, standard{KSINTERFACESETID_Standard, 0, 0};
  std::memcpy(ifs.data(), &head, 8);
  std::memcpy(ifs.data() + 8, &looped, sizeof looped);
  std::memcpy(ifs.data() + 8 + sizeof looped, &standard, sizeof standard);
  EXPECT_TRUE(HasStandardInterface(ifs.data(), ifs.size()));
  EXPECT_FALSE(HasStandardInterface(ifs.data(), ifs.size() - 1));
  EXPECT_FALSE(HasStandardInterface(nullptr, 0));

  struct PinCase {
    uint32_t comm, flow;
    int direction;
    bool ok;
  };
  const PinCase pins[] = {
      {KSPIN_COMMUNICATION_SINK, KSPIN_DATAFLOW_OUT, 0, true},  {KSPIN_COMMUNICATION_BOTH, KSPIN_DATAFLOW_OUT, 0, true},
      {2 /* source */, KSPIN_DATAFLOW_OUT, 0, false},            {0 /* none */, KSPIN_DATAFLOW_OUT, 0, false},
      {KSPIN_COMMUNICATION_SINK, KSPIN_DATAFLOW_IN, 0, false},   {KSPIN_COMMUNICATION_SINK, KSPIN_DATAFLOW_IN, 1, true},
      {KSPIN_COMMUNICATION_BOTH, KSPIN_DATAFLOW_OUT, 1, false},
  };
  for (const PinCase& p : pins) EXPECT_EQ(PinQualifies(p.comm, p.flow, p.direction), p.ok) << p.comm << p.flow << p.direction;

  EXPECT_EQ(FilterDisplayName("  USB  Audio ", "Media"), "USB Audio");
  EXPECT_EQ(FilterDisplayName("", "HD Audio\tOutput"), "HD Audio Output");
  EXPECT_EQ(FilterDisplayName("", "  "), "Unknown");
  EXPECT_EQ(FilterDisplayName(std::string(600, 'x'), ""), std::string(259, 'x'));

  KsComponentId id{};
  id.component = KSCATEGORY_RENDER;
  EXPECT_EQ(ComponentNameGuid(id), KSCATEGORY_RENDER);
  id.name = KSCATEGORY_CAPTURE;
  EXPECT_EQ(ComponentNameGuid(id), KSCATEGORY_CAPTURE);
}

}  // namespace
}  // namespace velmora::repeater

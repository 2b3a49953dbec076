// Which answer each filter property gets: stream or driver-wide volume,
// render-only rates, the cable's channel configuration, proposed formats
// against the offered range, topology lines by node, and what is left to
// the port's defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/core/intersection_format.h"
#include "driver/core/property_filters.h"
#include "driver/core/sim/sim_host.h"

namespace velmora::driver {
namespace {

using P = FilterProperty;

class Filters : public testing::Test {
 protected:
  void SetUp() override {
    const std::u16string path = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\loomdrv";
    ASSERT_EQ(params.Init(&host, path.data(), static_cast<uint32_t>(path.size())), kStatusSuccess);
    adapter.Init({&host, &host, &host}, &params, nullptr, 1, false);
    ASSERT_EQ(adapter.CreateCable(0, nullptr, &cable), kStatusSuccess);
  }
  void TearDown() override {
    for (CableStream* s : streams) adapter.DestroyStream(cable, s);
    adapter.Shutdown();
  }
  CableStream* Open(bool capture) {
    ports.push_back(std::make_unique<sim::SimPortStream>(1920, 1 << 14));
    CableStream* s = nullptr;
    EXPECT_EQ(adapter.NewStream(cable, capture, MakeCableFormat(48000, 16, 2), ports.back().get(), 0, &s),
              kStatusSuccess);
    streams.push_back(s);
    return s;
  }

  // One request with a 4-byte instance and a value buffer.
  struct Req {
    Req(uint32_t verb, uint32_t instance, uint32_t valueSize = 4) : value(valueSize, 0) {
      std::memcpy(inst, &instance, 4);
      r = PropertyRequest{verb, inst, 4, value.data(), valueSize};
    }
    Req& Put(uint32_t v) {
      std::memcpy(value.data(), &v, 4);
      return *this;
    }
    uint32_t Got() const {
      uint32_t v;
      std::memcpy(&v, value.data(), 4);
      return v;
    }
    uint8_t inst[4];
    std::vector<uint8_t> value;
    PropertyRequest r;
  };

  sim::SimHost host;
  DriverParameters params;
  Adapter adapter;
  Cable* cable = nullptr;
  FixedLevelTarget driverLevels;
  std::vector<CableStream*> streams;
  std::vector<std::unique_ptr<sim::SimPortStream>> ports;
};

TEST_F(Filters, WaveVolumeGoesToTheRenderStreamElseDriverWide) {
  CableStream* render = Open(false);
  CableStream* capture = Open(true);
  Req set(kPropSet, 1);
  set.Put(static_cast<uint32_t>(-0x20000));
  ASSERT_EQ(AnswerWaveProperty(P::kVolumeLevel, set.r, *cable, render, driverLevels), kStatusSuccess);
  int32_t level = 0;
  render->GetVolume(1, &level);
  EXPECT_EQ(level, -0x20000);
  EXPECT_EQ(driverLevels.GetLevel(1), 0);

  for (CableStream* target : {static_cast<CableStream*>(nullptr), capture}) {
    Req other(kPropSet, 1);
    other.Put(static_cast<uint32_t>(-0x30000));
    ASSERT_EQ(AnswerWaveProperty(P::kVolumeLevel, other.r, *cable, target, driverLevels), kStatusSuccess);
    EXPECT_EQ(driverLevels.GetLevel(1), -0x30000);
    Req get(kPropGet, 1);
    ASSERT_EQ(AnswerWaveProperty(P::kVolumeLevel, get.r, *cable, target, driverLevels), kStatusSuccess);
    EXPECT_EQ(static_cast<int32_t>(get.Got()), -0x30000);
  }
  render->GetVolume(1, &level);
  EXPECT_EQ(level, -0x20000);

  Req refused(kPropSet, 0);
  refused.Put(1);
  EXPECT_EQ(AnswerWaveProperty(P::kVolumeLevel, refused.r, *cable, render, driverLevels), kStatusInvalidParameter);
}

TEST_F(Filters, SamplingRateBelongsToRenderStreams) {
  CableStream* render = Open(false);
  CableStream* capture = Open(true);
  Req get(kPropGet, 0);
  EXPECT_EQ(AnswerWaveProperty(P::kSamplingRate, get.r, *cable, nullptr, driverLevels), kStatusInvalidDeviceRequest);
  EXPECT_EQ(AnswerWaveProperty(P::kSamplingRate, get.r, *cable, capture, driverLevels), kStatusInvalidDeviceRequest);
  ASSERT_EQ(AnswerWaveProperty(P::kSamplingRate, get.r, *cable, render, driverLevels), kStatusSuccess);
  EXPECT_EQ(get.Got(), 48000u);
  Req set(kPropSet, 0);
  set.Put(44100);
  ASSERT_EQ(AnswerWaveProperty(P::kSamplingRate, set.r, *cable, render, driverLevels), kStatusSuccess);
  EXPECT_EQ(render->GetRate(), 44100u);
  set.Put(150);
  EXPECT_EQ(AnswerWaveProperty(P::kSamplingRate, set.r, *cable, render, driverLevels), kStatusInvalidParameter);
  EXPECT_EQ(render->GetRate(), 44100u);
}

TEST_F(Filters, ChannelConfigIsTheCables) {
  Req set(kPropSet, 0);
  set.Put(0x3F);
  ASSERT_EQ(AnswerWaveProperty(P::kChannelConfig, set.r, *cable, nullptr, driverLevels), kStatusSuccess);
  EXPECT_EQ(cable->wave.ChannelConfig(), 0x3Fu);
  Req get(kPropGet, 0);
  ASSERT_EQ(AnswerWaveProperty(P::kChannelConfig, get.r, *cable, nullptr, driverLevels), kStatusSuccess);
  EXPECT_EQ(get.Got(), 0x3Fu);
}

TEST_F(Filters, VolumeBasicSupportFollowsTheConfiguredChannels) {
  struct Case {
    uint32_t maxChannels;
    uint32_t size;
  };
  for (const Case& c : {Case{2, 72}, Case{6, 152}}) {
    cable->wave.SetConfiguredRange(FormatRange{22050, 48000, 8, 16, 1, c.maxChannels});
    Req ask(kPropBasicSupport, 0, 0);
    ask.r.value = nullptr;
    EXPECT_EQ(AnswerWaveProperty(P::kVolumeLevel, ask.r, *cable, nullptr, driverLevels), kStatusBufferOverflow);
    EXPECT_EQ(ask.r.valueSize, c.size);
    Req topo(kPropBasicSupport, 0, 0);
    topo.r.value = nullptr;
    EXPECT_EQ(AnswerTopologyProperty(P::kVolumeLevel, topo.r, *cable, 1), kStatusBufferOverflow);
    EXPECT_EQ(topo.r.valueSize, c.size);
  }
  Req mute(kPropBasicSupport, 0, 40);
  ASSERT_EQ(AnswerTopologyProperty(P::kMute, mute.r, *cable, 2), kStatusSuccess);
  uint32_t type;
  std::memcpy(&type, mute.value.data() + 24, 4);
  EXPECT_EQ(type, kVtBool);
}

TEST_F(Filters, ProposedFormatAgainstTheOfferedRange) {
  struct Case {
    uint32_t rate;
    uint32_t pin;
    NtStatus status;
  };
  // Default limiting 1: the configured 22050..48000 Hz.
  const Case cases[] = {{48000, 2, kStatusSuccess}, {22050, 0, kStatusSuccess}, {96000, 2, kStatusNoMatch},
                        {48000, 1, kStatusInvalidParameter}};
  for (const Case& c : cases) {
    KsDataFormatWaveExt df{};
    df.DataFormat = {sizeof(df), 0, 0, 0, kFormatTypeAudio, kSubtypePcm, kSpecifierWaveFormatEx};
    df.WaveFormat = MakeCableFormat(c.rate, 16, 2);
    uint8_t inst[4];
    std::memcpy(inst, &c.pin, 4);
    PropertyRequest r{kPropSet, inst, 4, reinterpret_cast<uint8_t*>(&df), sizeof(df)};
    EXPECT_EQ(AnswerWaveProperty(P::kProposeDataFormat, r, *cable, nullptr, driverLevels), c.status) << c.rate;
  }
}

// The answer to a client's data range is what the client then opens its pin
// with: whatever the cable offers (valid bits 8..32, not only whole bytes, or
// exactly a running cable format of 20 bits in 24), the driver must accept it.
TEST_F(Filters, IntersectionAnswerOpensAStream) {
  KsDataRangeAudio client{};
  client.DataRange = {sizeof(KsDataRangeAudio), 0, 0, 0, kFormatTypeAudio, kSubtypePcm, kSpecifierWaveFormatEx};
  client.MaximumChannels = 8;
  client.MinimumBitsPerSample = 8;
  client.MaximumBitsPerSample = 32;
  client.MinimumSampleFrequency = 200;
  client.MaximumSampleFrequency = 1000000;
  auto opens = [&](uint32_t wantValid, uint32_t wantContainer) {
    KsDataFormatWaveExt answer{};
    uint32_t length = 0;
    ASSERT_EQ(DataRangeIntersection(&client, sizeof(client), cable->wave.OfferedRange(), &answer, sizeof(answer),
                                    &length),
              kStatusSuccess);
    EXPECT_EQ(answer.WaveFormat.wValidBitsPerSample, wantValid);
    EXPECT_EQ(answer.WaveFormat.wBitsPerSample, wantContainer);
    WaveFormatExtensible f;
    ASSERT_EQ(ParseStreamFormat(&answer, length, &f), kStatusSuccess);
    ports.push_back(std::make_unique<sim::SimPortStream>(1920, 1 << 14));
    CableStream* s = nullptr;
    ASSERT_EQ(adapter.NewStream(cable, false, f, ports.back().get(), 0, &s), kStatusSuccess);
    streams.push_back(s);
  };
  struct Case {
    uint32_t minBits, maxBits, container;
  };
  for (const Case& c : {Case{8, 8, 8}, Case{8, 12, 16}, Case{8, 16, 16}, Case{20, 20, 24}, Case{8, 21, 24},
                        Case{8, 24, 24}, Case{17, 31, 32}, Case{8, 32, 32}}) {
    SCOPED_TRACE(c.maxBits);
    cable->wave.SetConfiguredRange(FormatRange{200, 1000000, c.minBits, c.maxBits, 1, 8});
    opens(c.maxBits, c.container);
  }
  for (CableStream* s : streams) adapter.DestroyStream(cable, s);
  streams.clear();

  // Limiting 2: a first stream of 20 valid bits in 24 fixes the cable format,
  // and the cable then offers exactly that.
  cable->wave.SetConfiguredRange(kBuiltInRange);
  cable->wave.SetFormatLimiting(2);
  WaveFormatExtensible first = MakeCableFormat(48000, 24, 2);
  first.wValidBitsPerSample = 20;
  ports.push_back(std::make_unique<sim::SimPortStream>(1920, 1 << 14));
  CableStream* s = nullptr;
  ASSERT_EQ(adapter.NewStream(cable, false, first, ports.back().get(), 0, &s), kStatusSuccess);
  streams.push_back(s);
  ASSERT_EQ(s->SetState(kKsAcquire), kStatusSuccess);
  ASSERT_EQ(cable->wave.CableFormat().wValidBitsPerSample, 20u);
  opens(20, 24);
}

TEST_F(Filters, TopologyControlsByNode) {
  // Types mask 7: line out (nodes 1, 2), mic (3, 4), line in (5, 6), S/PDIF (7, 8).
  Req vol(kPropSet, 0);
  vol.Put(static_cast<uint32_t>(-6553));
  ASSERT_EQ(AnswerTopologyProperty(P::kVolumeLevel, vol.r, *cable, 1), kStatusSuccess);
  EXPECT_EQ(cable->topology.Line(0)->levels[0], -6553);
  EXPECT_EQ(cable->topology.Line(0)->gains[0].num, 16384);
  EXPECT_EQ(cable->topology.Line(0)->gains[0].den, 16574);
  ASSERT_EQ(AnswerTopologyProperty(P::kVolumeLevel, vol.r, *cable, 5), kStatusSuccess);
  EXPECT_EQ(cable->topology.Line(2)->levels[0], -6553);
  EXPECT_EQ(AnswerTopologyProperty(P::kVolumeLevel, vol.r, *cable, 2), kStatusInvalidParameter);  // a mute node
  EXPECT_EQ(AnswerTopologyProperty(P::kVolumeLevel, vol.r, *cable, 0), kStatusInvalidParameter);  // the sum

  Req mute(kPropSet, 0xFFFFFFFFu);
  mute.Put(1);
  ASSERT_EQ(AnswerTopologyProperty(P::kMute, mute.r, *cable, 2), kStatusSuccess);
  for (uint8_t m : cable->topology.Line(0)->mutes) EXPECT_EQ(m, 1);
  EXPECT_EQ(AnswerTopologyProperty(P::kMute, mute.r, *cable, 1), kStatusInvalidParameter);

  Req jack(kPropGet, 4, 36);
  ASSERT_EQ(AnswerTopologyProperty(P::kJackDescription, jack.r, *cable, 0), kStatusSuccess);
  uint32_t connected;
  std::memcpy(&connected, jack.value.data() + 32, 4);
  EXPECT_EQ(connected, 1u);  // line in, default connected mask 2
}

TEST_F(Filters, WhatThePortAnswers) {
  Req r(kPropGet, 0);
  EXPECT_EQ(AnswerWaveProperty(P::kPortDefault, r.r, *cable, nullptr, driverLevels), kStatusNotImplemented);
  EXPECT_EQ(AnswerTopologyProperty(P::kPortDefault, r.r, *cable, 0), kStatusNotImplemented);
  EXPECT_EQ(AnswerWaveProperty(P::kMute, r.r, *cable, nullptr, driverLevels), kStatusNotImplemented);
  ASSERT_EQ(AnswerWaveProperty(P::kCpuResources, r.r, *cable, nullptr, driverLevels), kStatusSuccess);
  EXPECT_EQ(r.Got(), 0u);
  Req basic(kPropBasicSupport, 0, 4);
  ASSERT_EQ(AnswerTopologyProperty(P::kCpuResources, basic.r, *cable, 0), kStatusSuccess);
  EXPECT_EQ(basic.Got(), kPropGet | kPropBasicSupport);
}

}  // namespace
}  // namespace velmora::driver

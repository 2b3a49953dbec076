// Property answers over plain buffers: basic support per output size band,
// volume and mute of topology lines, jack descriptions, sampling rate,
// channel configuration and CPU resources.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/core/property_answers.h"

namespace velmora::driver {
namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

struct Req {
  explicit Req(uint32_t verb, uint32_t valueSize, int32_t instance = 0) : value(valueSize + 8, 0xEE) {
    std::memcpy(inst, &instance, 4);
    r = PropertyRequest{verb, inst, 4, valueSize ? value.data() : nullptr, valueSize};
  }
  void Put(uint32_t v) { std::memcpy(value.data(), &v, 4); }
  uint8_t inst[4];
  std::vector<uint8_t> value;
  PropertyRequest r;
};

TEST(BasicSupport, PlainValueBySizeBand) {
  struct Case {
    uint32_t size;
    NtStatus status;
    uint32_t answered;
  };
  const Case cases[] = {{0, kStatusBufferOverflow, 40}, {1, kStatusBufferTooSmall, 0}, {3, kStatusBufferTooSmall, 0},
                        {4, kStatusSuccess, 4},         {39, kStatusSuccess, 4},       {40, kStatusSuccess, 40},
                        {200, kStatusSuccess, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Req q(kPropBasicSupport, c.size);
    EXPECT_EQ(AnswerBasicSupport(q.r, kPropGet | kPropBasicSupport, kVtUi4), c.status);
    EXPECT_EQ(q.r.valueSize, c.answered);
    if (c.size >= 4) {
      EXPECT_EQ(U32(q.value, 0), kPropGet | kPropBasicSupport);
    }
    if (c.size >= 40) {
      KsPropertyDescription d;
      std::memcpy(&d, q.value.data(), sizeof(d));
      EXPECT_EQ(d.DescriptionSize, 40u);
      EXPECT_TRUE(GuidEqual(d.PropTypeSet, kPropTypeSetGeneral));
      EXPECT_EQ(d.PropTypeId, kVtUi4);
      EXPECT_EQ(d.MembersListCount, 0u);
    }
    EXPECT_EQ(q.value[c.size], 0xEE) << "wrote past the buffer";
  }
}

TEST(BasicSupport, VolumeRangesPerChannelCount) {
  struct Case {
    uint32_t maxChannels;
    uint32_t size;
    NtStatus status;
    uint32_t answered;
    uint32_t members;  // 0: only the head
    uint32_t flags;
  };
  const Case cases[] = {
      {2, 0, kStatusBufferOverflow, 72, 0, 0}, {2, 71, kStatusSuccess, 40, 0, 0}, {2, 72, kStatusSuccess, 72, 1, 0},
      {8, 0, kStatusBufferOverflow, 184, 0, 0}, {8, 100, kStatusSuccess, 40, 0, 0}, {8, 184, kStatusSuccess, 184, 8, 2},
      {3, 500, kStatusSuccess, 104, 3, 2},      {1, 20, kStatusSuccess, 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maxChannels << " channels, " << c.size << " bytes");
    Req q(kPropBasicSupport, c.size);
    EXPECT_EQ(AnswerVolumeBasicSupport(q.r, 0x203, c.maxChannels), c.status);
    EXPECT_EQ(q.r.valueSize, c.answered);
    EXPECT_EQ(q.value[c.size], 0xEE);
    if (c.size < 40) continue;
    EXPECT_EQ(U32(q.value, 4), 56 + 16 * (c.maxChannels >= 3 ? c.maxChannels : 1));
    EXPECT_EQ(U32(q.value, 24), kVtI4);
    EXPECT_EQ(U32(q.value, 32), 1u);
    if (c.members == 0) continue;
    EXPECT_EQ(U32(q.value, 40), 2u);   // stepped ranges
    EXPECT_EQ(U32(q.value, 44), 16u);  // one member's size
    EXPECT_EQ(U32(q.value, 48), c.members);
    EXPECT_EQ(U32(q.value, 52), c.flags);
    for (uint32_t m = 0; m < c.members; ++m) {
      EXPECT_EQ(U32(q.value, 56 + 16 * m), 0x10000u);
      EXPECT_EQ(U32(q.value, 64 + 16 * m), 0xFF9C0000u);
      EXPECT_EQ(U32(q.value, 68 + 16 * m), 0u);
    }
  }
}

class LineControls : public testing::Test {
 protected:
  void SetUp() override {
    topo.Init(0);
    ASSERT_EQ(topo.Build(false, nullptr), kStatusSuccess);
  }
  CableTopology topo;
};

TEST_F(LineControls, VolumeSetAndGetWithRefusedLevels) {
  TopologyLine& line = *topo.LineByVolumeNode(1);
  LineLevelTarget target(line);
  struct Case {
    int32_t channel;
    int32_t level;
    NtStatus status;
  };
  const Case cases[] = {
      {0, -6553, kStatusSuccess},         {1, static_cast<int32_t>(0x80000000u), kStatusSuccess},
      {2, -0x640000, kStatusSuccess},     {3, 0, kStatusSuccess},
      {0, 1, kStatusInvalidParameter},    {0, -0x640001, kStatusInvalidParameter},
      {0, 0x7FFFFFFF, kStatusInvalidParameter}, {8, 0, kStatusInvalidParameter},
      {-2, 0, kStatusInvalidParameter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "channel " << c.channel << " level " << c.level);
    const int32_t before = c.channel >= 0 && c.channel < 8 ? line.levels[c.channel] : 0;
    Req set(kPropSet, 4, c.channel);
    set.Put(static_cast<uint32_t>(c.level));
    EXPECT_EQ(AnswerVolumeLevel(set.r, target), c.status);
    if (c.status != kStatusSuccess) {
      if (c.channel >= 0 && c.channel < 8) {
        EXPECT_EQ(line.levels[c.channel], before);
      }
      continue;
    }
    Req get(kPropGet, 4, c.channel);
    EXPECT_EQ(AnswerVolumeLevel(get.r, target), kStatusSuccess);
    EXPECT_EQ(static_cast<int32_t>(U32(get.value, 0)), c.level);
    const GainPair g = LevelToRatio(c.level);
    EXPECT_EQ(line.gains[c.channel].num, g.num);
    EXPECT_EQ(line.gains[c.channel].den, g.den);
  }
  EXPECT_EQ(line.gains[1].num, 0);  // 0x80000000 mutes

  Req all(kPropSet, 4, -1);
  all.Put(static_cast<uint32_t>(-0x10000));
  EXPECT_EQ(AnswerVolumeLevel(all.r, target), kStatusSuccess);
  for (int32_t l : line.levels) EXPECT_EQ(l, -0x10000);
}

TEST_F(LineControls, VolumeBufferSizes) {
  LineLevelTarget target(*topo.Line(0));
  Req shortValue(kPropGet, 3, 0);
  EXPECT_EQ(AnswerVolumeLevel(shortValue.r, target), kStatusBufferTooSmall);
  Req shortInstance(kPropGet, 4, 0);
  shortInstance.r.instanceSize = 3;
  EXPECT_EQ(AnswerVolumeLevel(shortInstance.r, target), kStatusInvalidParameter);
  shortInstance.r.instance = nullptr;
  shortInstance.r.instanceSize = 0;
  EXPECT_EQ(AnswerVolumeLevel(shortInstance.r, target), kStatusInvalidParameter);
}

TEST_F(LineControls, MuteStoresZeroOrOne) {
  TopologyLine& line = *topo.LineByMuteNode(4);  // the microphone line
  EXPECT_EQ(line.type, kLineMicrophone);
  Req set(kPropSet, 4, 3);
  set.Put(77);
  EXPECT_EQ(AnswerLineMute(set.r, line), kStatusSuccess);
  EXPECT_EQ(line.mutes[3], 1);
  EXPECT_EQ(line.mutes[2], 0);
  Req get(kPropGet, 4, 3);
  EXPECT_EQ(AnswerLineMute(get.r, line), kStatusSuccess);
  EXPECT_EQ(U32(get.value, 0), 1u);

  Req all(kPropSet, 4, -1);
  all.Put(1);
  EXPECT_EQ(AnswerLineMute(all.r, line), kStatusSuccess);
  for (uint8_t m : line.mutes) EXPECT_EQ(m, 1);
  all.Put(0);
  EXPECT_EQ(AnswerLineMute(all.r, line), kStatusSuccess);
  for (uint8_t m : line.mutes) EXPECT_EQ(m, 0);

  Req bad(kPropSet, 4, 9);
  EXPECT_EQ(AnswerLineMute(bad.r, line), kStatusInvalidParameter);
}

TEST_F(LineControls, JackDescription) {
  struct Case {
    uint32_t pin;
    NtStatus status;
    uint32_t connected;
  };
  // Default connected mask 2: only the line input of the source lines.
  const Case cases[] = {{1, kStatusSuccess, 1},           {3, kStatusSuccess, 0},
                        {4, kStatusSuccess, 1},           {5, kStatusSuccess, 0},
                        {0, kStatusInvalidParameter, 0},  {2, kStatusInvalidParameter, 0},
                        {99, kStatusInvalidParameter, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pin);
    Req q(kPropGet, 36, static_cast<int32_t>(c.pin));
    EXPECT_EQ(AnswerJackDescription(q.r, topo), c.status);
    if (c.status != kStatusSuccess) continue;
    EXPECT_EQ(q.r.valueSize, 36u);
    const uint32_t expect[9] = {36, 1, 0, 0, 0, 2, 1, 1, c.connected};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(U32(q.value, 4 * i), expect[i]) << "field " << i;
  }
  Req ask(kPropGet, 0, 1);
  EXPECT_EQ(AnswerJackDescription(ask.r, topo), kStatusBufferOverflow);
  EXPECT_EQ(ask.r.valueSize, 36u);
  Req small(kPropGet, 35, 1);
  EXPECT_EQ(AnswerJackDescription(small.r, topo), kStatusBufferTooSmall);
  EXPECT_EQ(small.value[0], 0xEE);
}

NtStatus RecordRate(void* context, uint32_t rate) {
  *static_cast<uint32_t*>(context) = rate;
  return kStatusSuccess;
}

TEST(StreamProperties, SamplingRate) {
  uint32_t stored = 0;
  Req get(kPropGet, 4);
  EXPECT_EQ(AnswerSamplingRate(get.r, 44100, RecordRate, &stored), kStatusSuccess);
  EXPECT_EQ(U32(get.value, 0), 44100u);
  const struct {
    uint32_t rate;
    NtStatus status;
  } cases[] = {{200, kStatusSuccess}, {1000000, kStatusSuccess}, {199, kStatusInvalidParameter},
               {1000001, kStatusInvalidParameter}};
  for (const auto& c : cases) {
    stored = 0;
    Req set(kPropSet, 4);
    set.Put(c.rate);
    EXPECT_EQ(AnswerSamplingRate(set.r, 44100, RecordRate, &stored), c.status) << c.rate;
    EXPECT_EQ(stored, c.status == kStatusSuccess ? c.rate : 0u);
  }
  Req small(kPropGet, 2);
  EXPECT_EQ(AnswerSamplingRate(small.r, 44100, RecordRate, &stored), kStatusBufferTooSmall);
}

TEST(StreamProperties, ChannelConfigAndCpuResources) {
  uint32_t config = 3;
  Req set(kPropSet, 4);
  set.Put(0x3F);
  EXPECT_EQ(AnswerChannelConfig(set.r, &config), kStatusSuccess);
  EXPECT_EQ(config, 0x3Fu);
  Req get(kPropGet, 4);
  EXPECT_EQ(AnswerChannelConfig(get.r, &config), kStatusSuccess);
  EXPECT_EQ(U32(get.value, 0), 0x3Fu);

  Req cpu(kPropGet, 4);
  cpu.Put(0xFFFFFFFF);
  EXPECT_EQ(AnswerCpuResources(cpu.r), kStatusSuccess);
  EXPECT_EQ(U32(cpu.value, 0), 0u);
  Req cpuSet(kPropSet, 4);
  EXPECT_EQ(AnswerCpuResources(cpuSet.r), kStatusInvalidDeviceRequest);
}

}  // namespace
}  // namespace velmora::driver

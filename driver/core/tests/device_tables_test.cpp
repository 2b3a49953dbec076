// What each part of the two filters offers to property requests, and how a
// cable's filters are wired to each other: the tables the kernel glue builds
// its portcls descriptors and registrations from.
#include <gtest/gtest.h>

#include <string>

#include "driver/core/device_dispatch.h"
#include "driver/core/filter_wave.h"
#include "driver/core/property_tables.h"
#include "driver/core/topology_tables.h"

namespace velmora::driver {
namespace {

std::string NameOf(const PropertyItem& item) {
  switch (FilterPropertyOf(*item.set, item.id)) {
    case FilterProperty::kCpuResources: return "cpu";
    case FilterProperty::kProposeDataFormat: return "propose";
    case FilterProperty::kVolumeLevel: return "volume";
    case FilterProperty::kMute: return "mute";
    case FilterProperty::kSamplingRate: return "rate";
    case FilterProperty::kChannelConfig: return "config";
    case FilterProperty::kJackDescription: return "jack";
    case FilterProperty::kPortDefault: break;
  }
  if (GuidEqual(*item.set, kPropSetPin) && item.id == kPinCInstances) return "instances";
  if (GuidEqual(*item.set, kPropSetPin) && item.id == kPinName) return "pinname";
  if (GuidEqual(*item.set, kPropSetTopology) && item.id == kTopologyName) return "nodename";
  return "?";
}

// "volume/gsb cpu/gb ...": each item's answer and verbs.
std::string Render(const PropertyTable& t) {
  std::string out;
  for (uint32_t i = 0; i < t.count; ++i) {
    const PropertyItem& item = t.items[i];
    if (!out.empty()) out += ' ';
    out += NameOf(item) + '/';
    if (item.flags & kPropGet) out += 'g';
    if (item.flags & kPropSet) out += 's';
    if (item.flags & kPropBasicSupport) out += 'b';
    // What the table offers is what basic support then reports.
    const FilterProperty p = FilterPropertyOf(*item.set, item.id);
    EXPECT_EQ(item.flags, FilterPropertyFlags(p)) << out;
  }
  return out;
}

TEST(PropertyTables, WhatEachPartOfTheWaveFilterOffers) {
  const std::string plain = "cpu/gb nodename/g";
  const struct {
    const char* part;
    PropertyTable table;
    std::string want;
  } cases[] = {
      {"filter", WaveFilterProperties(), "cpu/gb propose/sb instances/g"},
      {"bridge pin", WaveBridgePinProperties(), "cpu/gb pinname/g"},
      {"node 0 volume", WaveNodeProperties(0), "volume/gsb " + plain},
      {"node 1 supermix", WaveNodeProperties(1), plain},
      {"node 2 volume", WaveNodeProperties(2), "volume/gsb config/gsb " + plain},
      {"node 3 rate converter", WaveNodeProperties(3), "rate/gsb " + plain},
      {"node 4 sum", WaveNodeProperties(4), plain},
      {"node 5 DAC", WaveNodeProperties(5), "rate/gsb config/gsb " + plain},
      {"node 6 ADC", WaveNodeProperties(6), plain},
      {"no node 7", WaveNodeProperties(7), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Render(c.table), c.want) << c.part;
}

TEST(PropertyTables, TopologyNodesOfferByType) {
  EXPECT_EQ(Render(TopologyFilterProperties()), "cpu/gb jack/g");
  CableTopology t;
  t.Init(0);
  t.SetTypesMask(7);
  ASSERT_EQ(t.Build(false, nullptr), kStatusSuccess);
  // Sum, then volume and mute per line (line out, mic, line in, S/PDIF).
  const char* want[] = {"cpu/gb",          "volume/gsb cpu/gb", "mute/gsb cpu/gb", "volume/gsb cpu/gb",
                        "mute/gsb cpu/gb", "volume/gsb cpu/gb", "mute/gsb cpu/gb", "volume/gsb cpu/gb",
                        "mute/gsb cpu/gb"};
  ASSERT_EQ(t.NodeCount(), 9u);
  for (uint32_t n = 0; n < t.NodeCount(); ++n)
    EXPECT_EQ(Render(TopologyNodeProperties(*t.Nodes()[n].type)), want[n]) << n;
}

TEST(PropertyTables, RequestsFindTheirAnswer) {
  using P = FilterProperty;
  const struct {
    const Guid* set;
    uint32_t id;
    P want;
  } cases[] = {
      {&kPropSetAudio, 33, P::kCpuResources},    {&kPropSetAudio, 4, P::kVolumeLevel},
      {&kPropSetAudio, 13, P::kMute},            {&kPropSetAudio, 8, P::kSamplingRate},
      {&kPropSetAudio, 3, P::kChannelConfig},    {&kPropSetPin, 14, P::kProposeDataFormat},
      {&kPropSetJack, 1, P::kJackDescription},   {&kPropSetPin, 0, P::kPortDefault},
      {&kPropSetPin, 12, P::kPortDefault},       {&kPropSetTopology, 3, P::kPortDefault},
      {&kPropSetAudio, 99, P::kPortDefault},     {&kPropSetJack, 14, P::kPortDefault},
  };
  for (const auto& c : cases) EXPECT_EQ(FilterPropertyOf(*c.set, c.id), c.want) << c.id;
}

// Each physical connection runs from a bridge pin whose data flows out to a
// bridge pin whose data flows in, and together they close the loop: line out
// -> wave capture, wave render -> topology input -> line out.
TEST(PhysicalConnections, BridgeOutToBridgeIn) {
  CableTopology t;
  t.Init(0);
  t.SetTypesMask(7);
  ASSERT_EQ(t.Build(false, nullptr), kStatusSuccess);
  auto pin = [&](CableFilter f, uint32_t id) -> const PinDescriptor& {
    return f == CableFilter::kWave ? kWavePins[id] : t.Pins()[id];
  };
  for (const PhysicalConnection& c : kCablePhysicalConnections) {
    SCOPED_TRACE(testing::Message() << c.fromPin << "->" << c.toPin);
    EXPECT_EQ(pin(c.from, c.fromPin).dataFlow, kDataFlowOut);
    EXPECT_EQ(pin(c.to, c.toPin).dataFlow, kDataFlowIn);
    EXPECT_EQ(pin(c.from, c.fromPin).communication, kCommNone);
    EXPECT_EQ(pin(c.to, c.toPin).communication, kCommNone);
  }
  const PhysicalConnection want[] = {
      {CableFilter::kTopology, kTopoPinLineOut, CableFilter::kWave, kWavePinBridgeIn},
      {CableFilter::kWave, kWavePinBridgeOut, CableFilter::kTopology, kTopoPinWaveIn},
      {CableFilter::kTopology, kTopoPinLineOut, CableFilter::kTopology, kTopoPinWaveIn},
  };
  for (uint32_t i = 0; i < kCablePhysicalConnectionCount; ++i) {
    EXPECT_EQ(kCablePhysicalConnections[i].from, want[i].from) << i;
    EXPECT_EQ(kCablePhysicalConnections[i].fromPin, want[i].fromPin) << i;
    EXPECT_EQ(kCablePhysicalConnections[i].to, want[i].to) << i;
    EXPECT_EQ(kCablePhysicalConnections[i].toPin, want[i].toPin) << i;
  }
}

}  // namespace
}  // namespace velmora::driver

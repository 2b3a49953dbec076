// The wave filter's tables as the system reads them: pins, ranges, the two
// signal paths.
#include <gtest/gtest.h>

#include <vector>

#include "driver/core/filter_wave.h"

namespace velmora::driver {
namespace {

TEST(WaveFilter, PinsAreCaptureBridgeRenderBridge) {
  struct Case {
    uint32_t pin;
    PinDataFlow flow;
    PinCommunication comm;
    const Guid* category;
    RangeKind range;
  };
  const Case cases[] = {
      {kWavePinCapture, kDataFlowOut, kCommSink, &kPinNameCapture, RangeKind::kStreaming},
      {kWavePinBridgeIn, kDataFlowIn, kCommNone, &kKsCategoryAudio, RangeKind::kAnalog},
      {kWavePinRender, kDataFlowIn, kCommSink, &kKsCategoryAudio, RangeKind::kStreaming},
      {kWavePinBridgeOut, kDataFlowOut, kCommNone, &kKsCategoryAudio, RangeKind::kAnalog},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pin);
    const PinDescriptor& p = kWavePins[c.pin];
    EXPECT_EQ(p.dataFlow, c.flow);
    EXPECT_EQ(p.communication, c.comm);
    EXPECT_TRUE(GuidEqual(*p.category, *c.category));
    EXPECT_EQ(p.range, c.range);
    EXPECT_EQ(IsStreamingPin(c.pin), c.range == RangeKind::kStreaming);
  }
}

TEST(WaveFilter, StreamingRangeCoversWhatTheConverterTakes) {
  const KsDataRangeAudio& r = kWaveStreamRange;
  EXPECT_EQ(r.DataRange.FormatSize, 88u);
  EXPECT_TRUE(GuidEqual(r.DataRange.MajorFormat, kFormatTypeAudio));
  EXPECT_TRUE(GuidEqual(r.DataRange.SubFormat, kSubtypePcm));
  EXPECT_TRUE(GuidEqual(r.DataRange.Specifier, kSpecifierWaveFormatEx));
  EXPECT_EQ(r.MaximumChannels, 8u);
  EXPECT_EQ(r.MinimumBitsPerSample, 8u);
  EXPECT_EQ(r.MaximumBitsPerSample, 32u);
  EXPECT_EQ(r.MinimumSampleFrequency, 200u);
  EXPECT_EQ(r.MaximumSampleFrequency, 1000000u);
  EXPECT_EQ(kAnalogRange.FormatSize, 64u);
  EXPECT_TRUE(GuidEqual(kAnalogRange.SubFormat, kSubtypeAnalog));
}

// Follows the connections from a pin to where they end; every node is
// entered at its pin 1 and left at its pin 0.
std::vector<uint32_t> Walk(uint32_t fromPin, uint32_t* endPin) {
  std::vector<uint32_t> nodes;
  uint32_t node = kFilterNode, pin = fromPin;
  for (int guard = 0; guard < 20; ++guard) {
    const Connection* next = nullptr;
    for (const Connection& c : kWaveConnections)
      if (c.fromNode == node && c.fromPin == pin) next = &c;
    if (next == nullptr) break;
    if (next->toNode == kFilterNode) {
      *endPin = next->toPin;
      return nodes;
    }
    EXPECT_EQ(next->toPin, 1u);
    nodes.push_back(next->toNode);
    node = next->toNode;
    pin = 0;
  }
  *endPin = kFilterNode;
  return nodes;
}

TEST(WaveFilter, RenderAndCapturePaths) {
  uint32_t end = 0;
  EXPECT_EQ(Walk(kWavePinRender, &end), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(end, kWavePinBridgeOut);
  EXPECT_EQ(Walk(kWavePinBridgeIn, &end), (std::vector<uint32_t>{6}));
  EXPECT_EQ(end, kWavePinCapture);

  const Guid* types[kWaveNodeCount] = {&kNodeVolume, &kNodeSupermix, &kNodeVolume, &kNodeSrc,
                                       &kNodeSum,    &kNodeDac,      &kNodeAdc};
  for (uint32_t i = 0; i < kWaveNodeCount; ++i) EXPECT_TRUE(GuidEqual(*kWaveNodes[i].type, *types[i])) << i;
}

}  // namespace
}  // namespace velmora::driver

#include "driver/core/property_tables.h"

#include "driver/core/filter_wave.h"

namespace velmora::driver {
namespace {

constexpr uint32_t kGetSetBasic = kPropGet | kPropSet | kPropBasicSupport;
constexpr uint32_t kGetBasic = kPropGet | kPropBasicSupport;
constexpr uint32_t kSetBasic = kPropSet | kPropBasicSupport;

constexpr PropertyItem kCpu = {&kPropSetAudio, kAudioCpuResources, kGetBasic};
constexpr PropertyItem kNodeName = {&kPropSetTopology, kTopologyName, kPropGet};
constexpr PropertyItem kVolumeItem = {&kPropSetAudio, kAudioVolumeLevel, kGetSetBasic};
constexpr PropertyItem kMuteItem = {&kPropSetAudio, kAudioMute, kGetSetBasic};
constexpr PropertyItem kRate = {&kPropSetAudio, kAudioSamplingRate, kGetSetBasic};
constexpr PropertyItem kChannelConfig = {&kPropSetAudio, kAudioChannelConfig, kGetSetBasic};

constexpr PropertyItem kWaveFilter[] = {
    kCpu, {&kPropSetPin, kPinProposeDataFormat, kSetBasic}, {&kPropSetPin, kPinCInstances, kPropGet}};
constexpr PropertyItem kBridgePin[] = {kCpu, {&kPropSetPin, kPinName, kPropGet}};
constexpr PropertyItem kWaveVolumeNode[] = {kVolumeItem, kCpu, kNodeName};                    // node 0
constexpr PropertyItem kWaveVolumeConfigNode[] = {kVolumeItem, kChannelConfig, kCpu, kNodeName};  // node 2
constexpr PropertyItem kWaveRateNode[] = {kRate, kCpu, kNodeName};                        // node 3
constexpr PropertyItem kWaveRateConfigNode[] = {kRate, kChannelConfig, kCpu, kNodeName};  // node 5
constexpr PropertyItem kWavePlainNode[] = {kCpu, kNodeName};                              // nodes 1, 4, 6

constexpr PropertyItem kTopoFilter[] = {kCpu, {&kPropSetJack, kJackDescription, kPropGet}};
constexpr PropertyItem kTopoVolume[] = {kVolumeItem, kCpu};
constexpr PropertyItem kTopoMute[] = {kMuteItem, kCpu};
constexpr PropertyItem kTopoSum[] = {kCpu};

template <uint32_t N>
constexpr PropertyTable Table(const PropertyItem (&items)[N]) {
  static_assert(N <= kMaxPropertiesPerTable, "a table the glue can hold");
  return PropertyTable{items, N};
}

}  // namespace

PropertyTable WaveFilterProperties() { return Table(kWaveFilter); }
PropertyTable WaveBridgePinProperties() { return Table(kBridgePin); }

PropertyTable WaveNodeProperties(uint32_t node) {
  switch (node) {
    case kWaveNodeVolume: return Table(kWaveVolumeNode);
    case kWaveNodeVolume2: return Table(kWaveVolumeConfigNode);
    case kWaveNodeSrc: return Table(kWaveRateNode);
    case kWaveNodeDac: return Table(kWaveRateConfigNode);
    case kWaveNodeSupermix:
    case kWaveNodeSum:
    case kWaveNodeAdc: return Table(kWavePlainNode);
    default: return PropertyTable{nullptr, 0};
  }
}

PropertyTable TopologyFilterProperties() { return Table(kTopoFilter); }

PropertyTable TopologyNodeProperties(const Guid& nodeType) {
  if (GuidEqual(nodeType, kNodeVolume)) return Table(kTopoVolume);
  if (GuidEqual(nodeType, kNodeMute)) return Table(kTopoMute);
  return Table(kTopoSum);
}

FilterProperty FilterPropertyOf(const Guid& set, uint32_t id) {
  if (GuidEqual(set, kPropSetAudio)) {
    switch (id) {
      case kAudioCpuResources: return FilterProperty::kCpuResources;
      case kAudioVolumeLevel: return FilterProperty::kVolumeLevel;
      case kAudioMute: return FilterProperty::kMute;
      case kAudioSamplingRate: return FilterProperty::kSamplingRate;
      case kAudioChannelConfig: return FilterProperty::kChannelConfig;
      default: return FilterProperty::kPortDefault;
    }
  }
  if (GuidEqual(set, kPropSetPin) && id == kPinProposeDataFormat) return FilterProperty::kProposeDataFormat;
  if (GuidEqual(set, kPropSetJack) && id == kJackDescription) return FilterProperty::kJackDescription;
  return FilterProperty::kPortDefault;
}

}  // namespace velmora::driver

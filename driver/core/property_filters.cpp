#include "driver/core/property_filters.h"

#include "driver/core/filter_wave.h"
#include "driver/core/intersection_format.h"

namespace velmora::driver {
namespace {

constexpr uint32_t kGetSetBasic = kPropGet | kPropSet | kPropBasicSupport;

NtStatus SetStreamRate(void* context, uint32_t rate) { return static_cast<CableStream*>(context)->SetRate(rate); }

bool CheckProposed(void* context, const WaveFormatExtensible& f) {
  return static_cast<CableWave*>(context)->CheckStreamFormat(f);
}

uint32_t PinOf(const PropertyRequest& r) {
  if (r.instance == nullptr || r.instanceSize < 4) return ~0u;
  return static_cast<uint32_t>(r.instance[0]) | (static_cast<uint32_t>(r.instance[1]) << 8) |
         (static_cast<uint32_t>(r.instance[2]) << 16) | (static_cast<uint32_t>(r.instance[3]) << 24);
}

NtStatus CommonBasic(FilterProperty p, PropertyRequest& r, Cable& cable) {
  switch (p) {
    case FilterProperty::kVolumeLevel:
      return AnswerVolumeBasicSupport(r, kGetSetBasic, cable.wave.ConfiguredRange().maxChannels);
    case FilterProperty::kMute:
      return AnswerBasicSupport(r, kGetSetBasic, kVtBool);
    default:
      return AnswerBasicSupport(r, FilterPropertyFlags(p), kVtUi4);
  }
}

}  // namespace

uint32_t FilterPropertyFlags(FilterProperty p) {
  switch (p) {
    case FilterProperty::kCpuResources:
      return kPropGet | kPropBasicSupport;
    case FilterProperty::kProposeDataFormat:
      return kPropSet | kPropBasicSupport;
    case FilterProperty::kVolumeLevel:
    case FilterProperty::kMute:
    case FilterProperty::kSamplingRate:
    case FilterProperty::kChannelConfig:
      return kGetSetBasic;
    case FilterProperty::kJackDescription:
    case FilterProperty::kPortDefault:
      return kPropGet;
  }
  return 0;
}

NtStatus AnswerWaveProperty(FilterProperty p, PropertyRequest& r, Cable& cable, CableStream* stream,
                            FixedLevelTarget& driverLevels) {
  if (p == FilterProperty::kPortDefault || p == FilterProperty::kJackDescription || p == FilterProperty::kMute)
    return kStatusNotImplemented;
  if (p == FilterProperty::kProposeDataFormat) {
    Held<CountedMutex> hold(cable.mutex);
    return AnswerProposedFormat(r, PinOf(r), CheckProposed, &cable.wave);
  }
  if (r.verb == kPropBasicSupport) return CommonBasic(p, r, cable);
  switch (p) {
    case FilterProperty::kCpuResources:
      return AnswerCpuResources(r);
    case FilterProperty::kVolumeLevel:
      if (stream != nullptr && !stream->IsCapture()) {
        StreamLevelTarget target(*stream);
        return AnswerVolumeLevel(r, target);
      } else {
        Held<RecursiveSpinLock> lock(cable.lock);
        return AnswerVolumeLevel(r, driverLevels);
      }
    case FilterProperty::kSamplingRate:
      // The rate belongs to a render stream; the filter itself has none.
      if (stream == nullptr || stream->IsCapture()) return kStatusInvalidDeviceRequest;
      return AnswerSamplingRate(r, stream->GetRate(), SetStreamRate, stream);
    case FilterProperty::kChannelConfig: {
      Held<CountedMutex> hold(cable.mutex);
      uint32_t config = cable.wave.ChannelConfig();
      const NtStatus s = AnswerChannelConfig(r, &config);
      if (NtSuccess(s) && r.verb == kPropSet) cable.wave.SetChannelConfig(config);
      return s;
    }
    default:
      return kStatusInvalidDeviceRequest;
  }
}

NtStatus AnswerTopologyProperty(FilterProperty p, PropertyRequest& r, Cable& cable, uint32_t node) {
  switch (p) {
    case FilterProperty::kJackDescription: {
      Held<RecursiveSpinLock> lock(cable.lock);
      return AnswerJackDescription(r, cable.topology);
    }
    case FilterProperty::kCpuResources:
      return r.verb == kPropBasicSupport ? CommonBasic(p, r, cable) : AnswerCpuResources(r);
    case FilterProperty::kVolumeLevel:
    case FilterProperty::kMute: {
      if (r.verb == kPropBasicSupport) return CommonBasic(p, r, cable);
      // The output line's gains and mutes are read by the tick: change them
      // only while no tick runs.
      HeldIdle<CableWave> idle(cable.wave);
      TopologyLine* line = p == FilterProperty::kVolumeLevel ? cable.topology.LineByVolumeNode(node)
                                                             : cable.topology.LineByMuteNode(node);
      NtStatus s = kStatusInvalidParameter;
      if (line != nullptr) {
        if (p == FilterProperty::kVolumeLevel) {
          LineLevelTarget target(*line);
          s = AnswerVolumeLevel(r, target);
        } else {
          s = AnswerLineMute(r, *line);
        }
      }
      return s;
    }
    case FilterProperty::kPortDefault:
      return kStatusNotImplemented;
    default:
      return kStatusInvalidDeviceRequest;
  }
}

}  // namespace velmora::driver

#include "driver/core/property_answers.h"

#include "driver/core/filter_bytes.h"

namespace velmora::driver {
namespace {

// Shared head of the basic-support answer; `fullSize` is the size of the
// whole description the caller would give with a large enough buffer.
// Returns true when the caller may append its members after the 40 bytes.
bool BasicSupportHead(PropertyRequest& r, uint32_t accessFlags, uint32_t typeId, uint32_t membersLists,
                      uint32_t fullSize, NtStatus* status) {
  if (r.valueSize == 0) {
    r.valueSize = fullSize;
    *status = kStatusBufferOverflow;
    return false;
  }
  if (r.value == nullptr || r.valueSize < 4) {
    r.valueSize = 0;
    *status = kStatusBufferTooSmall;
    return false;
  }
  if (r.valueSize < sizeof(KsPropertyDescription)) {
    Put32(r.value, accessFlags);
    r.valueSize = 4;
    *status = kStatusSuccess;
    return false;
  }
  KsPropertyDescription d;
  d.AccessFlags = accessFlags;
  d.DescriptionSize = fullSize;
  d.PropTypeSet = kPropTypeSetGeneral;
  d.PropTypeId = typeId;
  d.PropTypeFlags = 0;
  d.MembersListCount = membersLists;
  d.Reserved = 0;
  MemCopy(r.value, &d, sizeof(d));
  *status = kStatusSuccess;
  if (r.valueSize < fullSize) {
    r.valueSize = sizeof(d);
    return false;
  }
  r.valueSize = sizeof(d);
  return true;
}

// The instance of a node property: the channel, -1 for all channels.
bool ReadChannel(const PropertyRequest& r, int32_t* channel) {
  if (r.instance == nullptr || r.instanceSize < 4) return false;
  *channel = static_cast<int32_t>(Get32(r.instance));
  return *channel == -1 || (*channel >= 0 && *channel < static_cast<int32_t>(kMaxChannels));
}

// Common size checks of a get or set with one 4-byte value.
NtStatus CheckValue(const PropertyRequest& r) {
  if (r.value == nullptr || r.valueSize < 4) return kStatusBufferTooSmall;
  return kStatusSuccess;
}

}  // namespace

NtStatus AnswerBasicSupport(PropertyRequest& r, uint32_t accessFlags, uint32_t typeId) {
  NtStatus s;
  BasicSupportHead(r, accessFlags, typeId, 0, sizeof(KsPropertyDescription), &s);
  return s;
}

NtStatus AnswerVolumeBasicSupport(PropertyRequest& r, uint32_t accessFlags, uint32_t maxChannels) {
  const bool multichannel = maxChannels >= 3;
  const uint32_t c = multichannel ? (maxChannels > kMaxChannels ? kMaxChannels : maxChannels) : 1;
  const uint32_t full = sizeof(KsPropertyDescription) + sizeof(KsMembersHeader) + c * sizeof(KsSteppingLong);
  NtStatus s;
  if (!BasicSupportHead(r, accessFlags, kVtI4, 1, full, &s)) return s;
  KsMembersHeader h = {2 /* stepped ranges */, sizeof(KsSteppingLong), c, multichannel ? 2u : 0u};
  uint8_t* at = r.value + sizeof(KsPropertyDescription);
  MemCopy(at, &h, sizeof(h));
  at += sizeof(h);
  const KsSteppingLong step = {0x10000, 0, kLevelMinimum, 0};
  for (uint32_t i = 0; i < c; ++i, at += sizeof(step)) MemCopy(at, &step, sizeof(step));
  r.valueSize = full;
  return kStatusSuccess;
}

NtStatus AnswerVolumeLevel(PropertyRequest& r, LevelTarget& target) {
  int32_t channel;
  if (!ReadChannel(r, &channel)) return kStatusInvalidParameter;
  const NtStatus s = CheckValue(r);
  if (!NtSuccess(s)) return s;
  if (r.verb == kPropGet) {
    Put32(r.value, static_cast<uint32_t>(target.GetLevel(channel < 0 ? 0 : static_cast<uint32_t>(channel))));
    r.valueSize = 4;
    return kStatusSuccess;
  }
  if (r.verb != kPropSet) return kStatusInvalidDeviceRequest;
  const int32_t level = static_cast<int32_t>(Get32(r.value));
  if (!LevelSettable(level)) return kStatusInvalidParameter;
  if (channel < 0) {
    for (uint32_t c = 0; c < kMaxChannels; ++c) target.SetLevel(c, level);
  } else {
    target.SetLevel(static_cast<uint32_t>(channel), level);
  }
  r.valueSize = 4;
  return kStatusSuccess;
}

NtStatus AnswerLineMute(PropertyRequest& r, TopologyLine& line) {
  int32_t channel;
  if (!ReadChannel(r, &channel)) return kStatusInvalidParameter;
  const NtStatus s = CheckValue(r);
  if (!NtSuccess(s)) return s;
  if (r.verb == kPropGet) {
    Put32(r.value, line.mutes[channel < 0 ? 0 : channel]);
    r.valueSize = 4;
    return kStatusSuccess;
  }
  if (r.verb != kPropSet) return kStatusInvalidDeviceRequest;
  const uint8_t mute = Get32(r.value) != 0 ? 1 : 0;
  if (channel < 0) {
    for (uint32_t c = 0; c < kMaxChannels; ++c) line.mutes[c] = mute;
  } else {
    line.mutes[channel] = mute;
  }
  r.valueSize = 4;
  return kStatusSuccess;
}

NtStatus AnswerSamplingRate(PropertyRequest& r, uint32_t currentRate, SetRateFn setRate, void* context) {
  const NtStatus s = CheckValue(r);
  if (!NtSuccess(s)) return s;
  if (r.verb == kPropGet) {
    Put32(r.value, currentRate);
    r.valueSize = 4;
    return kStatusSuccess;
  }
  if (r.verb != kPropSet || setRate == nullptr) return kStatusInvalidDeviceRequest;
  const uint32_t rate = Get32(r.value);
  if (rate < kBuiltInRange.minRate || rate > kBuiltInRange.maxRate) return kStatusInvalidParameter;
  const NtStatus set = setRate(context, rate);
  if (NtSuccess(set)) r.valueSize = 4;
  return set;
}

NtStatus AnswerChannelConfig(PropertyRequest& r, uint32_t* channelConfig) {
  const NtStatus s = CheckValue(r);
  if (!NtSuccess(s)) return s;
  if (r.verb == kPropGet) {
    Put32(r.value, *channelConfig);
  } else if (r.verb == kPropSet) {
    *channelConfig = Get32(r.value);
  } else {
    return kStatusInvalidDeviceRequest;
  }
  r.valueSize = 4;
  return kStatusSuccess;
}

NtStatus AnswerCpuResources(PropertyRequest& r) {
  if (r.verb != kPropGet) return kStatusInvalidDeviceRequest;
  const NtStatus s = CheckValue(r);
  if (!NtSuccess(s)) return s;
  Put32(r.value, 0);  // KSAUDIO_CPU_RESOURCES_NOT_HOST_CPU
  r.valueSize = 4;
  return kStatusSuccess;
}

NtStatus AnswerJackDescription(PropertyRequest& r, CableTopology& topology) {
  if (r.verb != kPropGet) return kStatusInvalidDeviceRequest;
  if (r.instance == nullptr || r.instanceSize < 4) return kStatusInvalidParameter;
  TopologyLine* line = topology.LineByPin(Get32(r.instance));
  if (line == nullptr) return kStatusInvalidParameter;
  if (r.valueSize == 0) {
    r.valueSize = sizeof(KsJackAnswer);
    return kStatusBufferOverflow;
  }
  if (r.value == nullptr || r.valueSize < sizeof(KsJackAnswer)) return kStatusBufferTooSmall;
  KsJackAnswer a = {sizeof(KsJackAnswer), 1, 0, 0, 0, 2, 1, 1, topology.IsLineConnected(*line) ? 1u : 0u};
  MemCopy(r.value, &a, sizeof(a));
  r.valueSize = sizeof(a);
  return kStatusSuccess;
}

}  // namespace velmora::driver

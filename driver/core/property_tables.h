// Which properties each part of the two filters offers: the wave filter, its
// bridge pins and each of its seven nodes, the topology filter and its nodes
// by type. The kernel glue builds its portcls automation tables from these
// and maps a request's (set, id) back with FilterPropertyOf, so what is
// offered where is decided (and tested) here.
#pragma once

#include <stdint.h>

#include "driver/core/filter_types.h"
#include "driver/core/property_filters.h"

namespace velmora::driver {

// Property sets.
inline constexpr Guid kPropSetAudio = {0x45FFAAA0, 0x6E1B, 0x11D0, {0xBC, 0xF2, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr Guid kPropSetPin = {0x8C134960, 0x51AD, 0x11CF, {0x87, 0x8A, 0x94, 0xF8, 0x01, 0xC1, 0x00, 0x00}};
inline constexpr Guid kPropSetTopology = {0x720D4AC0, 0x7533, 0x11D0, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
inline constexpr Guid kPropSetJack = {0x4509F757, 0x2D46, 0x4637, {0x8E, 0x62, 0xCE, 0x7D, 0xB9, 0x44, 0xF5, 0x7B}};

// Property ids within their sets.
enum PropertyId : uint32_t {
  kAudioChannelConfig = 3,
  kAudioVolumeLevel = 4,
  kAudioSamplingRate = 8,
  kAudioMute = 13,
  kAudioCpuResources = 33,
  kPinCInstances = 0,
  kPinName = 12,
  kPinProposeDataFormat = 14,
  kTopologyName = 3,
  kJackDescription = 1,
};

struct PropertyItem {
  const Guid* set;
  uint32_t id;
  uint32_t flags;  // the verbs offered (kPropGet, kPropSet, kPropBasicSupport)
};

struct PropertyTable {
  const PropertyItem* items;
  uint32_t count;
};

inline constexpr uint32_t kMaxPropertiesPerTable = 4;

PropertyTable WaveFilterProperties();
PropertyTable WaveBridgePinProperties();
// Node 0..6 of the wave filter; an empty table for any other.
PropertyTable WaveNodeProperties(uint32_t node);
PropertyTable TopologyFilterProperties();
// A topology node by its type: volume, mute, or anything else (the sum).
PropertyTable TopologyNodeProperties(const Guid& nodeType);

// The answer a request for (set, id) gets.
FilterProperty FilterPropertyOf(const Guid& set, uint32_t id);

}  // namespace velmora::driver

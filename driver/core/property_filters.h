// Which answer a property of the wave or topology filter gets: the kernel
// glue maps portcls' (set, id) to a FilterProperty and hands over the
// request's node and targets; everything that decides (basic support or
// value, stream or driver-wide level, render or capture, which line, which
// lock) happens here.
#pragma once

#include <stdint.h>

#include "driver/core/control_adapter.h"
#include "driver/core/property_answers.h"

namespace velmora::driver {

enum class FilterProperty : uint8_t {
  kCpuResources,
  kProposeDataFormat,
  kVolumeLevel,
  kMute,
  kSamplingRate,
  kChannelConfig,
  kJackDescription,
  kPortDefault,  // instances, pin and node names: portcls answers itself
};

// Access flags each property is offered with (its basic-support answer).
uint32_t FilterPropertyFlags(FilterProperty p);

// A wave filter property. `stream` is the pin instance the request targets
// (null for the filter or a node without one); `driverLevels` is the level
// kept for volume requests without a render stream.
NtStatus AnswerWaveProperty(FilterProperty p, PropertyRequest& r, Cable& cable, CableStream* stream,
                            FixedLevelTarget& driverLevels);

// A topology filter property on `node` (unused for filter properties).
NtStatus AnswerTopologyProperty(FilterProperty p, PropertyRequest& r, Cable& cable, uint32_t node);

}  // namespace velmora::driver

#include "driver/core/cable_settings.h"

namespace velmora::driver {

CableSettings DefaultCableSettings() {
  CableSettings s;
  s.maximumInstances = kDefaultMaximumInstances;
  s.msPerInterrupt = kDefaultMsPerInterrupt;
  s.range = kDefaultConfiguredRange;
  s.formatLimiting = kDefaultFormatLimiting;
  s.volumeControl = false;
  s.sourceLineTypes = kDefaultSourceLineTypes;
  s.connectedSourceLines = kDefaultConnectedSourceLines;
  s.clockCorrection = kClockCorrectionOne;
  return s;
}

bool ValidFormatRange(const FormatRange& r) {
  const FormatRange& b = kBuiltInRange;
  return r.minRate >= b.minRate && r.maxRate <= b.maxRate && r.maxRate >= r.minRate && r.minBits >= b.minBits &&
         r.maxBits <= b.maxBits && r.maxBits >= r.minBits && r.minChannels >= b.minChannels &&
         r.maxChannels <= b.maxChannels && r.maxChannels >= r.minChannels;
}

uint32_t ClockCorrectionPercent(uint32_t v) {
  // Kept in 64 bits: cut to 32 bits the shifted value wraps, and factors
  // around 42950 (e.g. 2814815303) would pass as 100 %.
  const uint64_t shifted = (static_cast<uint64_t>(v) * 100000u + 32768u) >> 16;
  return static_cast<uint32_t>((shifted + 500u) / 1000u);
}

}  // namespace velmora::driver

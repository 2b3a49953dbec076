#include "engine/core/capture/auto_delay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/engine_values.h"

namespace velmora::engine {

std::int64_t HoldUs(std::int64_t latencyUs, int lagMs) {
  return std::max<std::int64_t>(0, latencyUs - static_cast<std::int64_t>(lagMs) * 1000);
}

int DelayUnitsFor(std::int64_t delayUs, double tickUs) {
  const double ticks = static_cast<double>(delayUs) / tickUs;
  return static_cast<int>(std::clamp<long>(std::lround(ticks), 0, kMaxDelayUnits));
}

int HoldMsFor(std::int64_t holdUs, int currentMs) {
  const std::int64_t ms = std::clamp<std::int64_t>((holdUs + 500) / 1000, 0, kMaxHoldMs);
  if (currentMs >= 0 && std::llabs(ms - currentMs) <= kSteadyMs) return currentMs;
  return static_cast<int>(ms);
}

}  // namespace velmora::engine

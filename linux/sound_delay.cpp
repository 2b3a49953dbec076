#include "linux/sound_delay.h"

#include <algorithm>
#include <cmath>

#include "engine/engine_values.h"
#include "linux/haptics.h"

namespace velmora::linux_haptics {

void LatencyTrack::Offer(std::int64_t latencyUs, std::int64_t configuredUs, bool running) {
  if (running) {
    if (estimate_) Reset();
    Add(latencyUs);
  } else if (count_ == 0 && configuredUs > 0) {
    Add(configuredUs);
    estimate_ = true;
  }
}

void LatencyTrack::Add(std::int64_t us) {
  if (us < 0) us = 0;
  readings_[next_] = us;
  next_ = (next_ + 1) % kReadings;
  if (count_ < kReadings) ++count_;
}

std::int64_t LatencyTrack::Median() const {
  if (count_ == 0) return 0;
  std::int64_t sorted[kReadings];
  for (int i = 0; i < count_; ++i) {
    int j = i;
    for (; j > 0 && sorted[j - 1] > readings_[i]; --j) sorted[j] = sorted[j - 1];
    sorted[j] = readings_[i];
  }
  return count_ % 2 == 1 ? sorted[count_ / 2] : (sorted[count_ / 2 - 1] + sorted[count_ / 2]) / 2;
}

int AutoDelayTicks(std::int64_t latencyUs, int lagMs, int currentTicks) {
  const double exact = (static_cast<double>(latencyUs) / 1000.0 - lagMs) / kTickMs;
  const double clamped = std::clamp(exact, 0.0, static_cast<double>(engine::kMaxDelayUnits));
  if (currentTicks >= 0 && std::fabs(clamped - currentTicks) <= 0.75) return currentTicks;
  return static_cast<int>(std::lround(clamped));
}

}  // namespace velmora::linux_haptics

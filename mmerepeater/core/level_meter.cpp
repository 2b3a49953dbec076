#include "mmerepeater/core/level_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velmora::mmerepeater {

LevelMeter::LevelMeter(uint32_t sampleRate, uint32_t channels, float falloffDbPerSecond)
    : rate_(sampleRate ? sampleRate : 1),
      channels_(std::min<uint32_t>(std::max<uint32_t>(channels, 1), kMaxChannels)),
      falloff_(falloffDbPerSecond) {
  Reset();
}

void LevelMeter::Reset() {
  for (float& p : peakDb_) p = kMeterFloorDb;
}

void LevelMeter::Process(const int16_t* interleaved, size_t frames) {
  if (interleaved == nullptr || frames == 0) return;
  const float fall = falloff_ * float(frames) / float(rate_);
  for (uint32_t ch = 0; ch < channels_; ++ch) {
    int peak = 0;
    for (size_t i = 0; i < frames; ++i) {
      int v = std::abs(int(interleaved[i * channels_ + ch]));
      if (v > peak) peak = v;
    }
    float db = kMeterFloorDb;
    if (peak > 0) db = std::max(kMeterFloorDb, 20.0f * std::log10(float(peak) / 32767.0f));
    db = std::min(db, 0.0f);
    float fallen = std::max(kMeterFloorDb, peakDb_[ch] - fall);
    peakDb_[ch] = std::max(db, fallen);
  }
}

float LevelMeter::PeakDb(uint32_t channel) const {
  return channel < channels_ ? peakDb_[channel] : kMeterFloorDb;
}

float LevelMeter::BarFraction(uint32_t channel) const {
  return (PeakDb(channel) - kMeterFloorDb) / -kMeterFloorDb;
}

}  // namespace velmora::mmerepeater

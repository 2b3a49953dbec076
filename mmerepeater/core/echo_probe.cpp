#include "mmerepeater/core/echo_probe.h"

#include <cmath>

namespace velmora::mmerepeater {

EchoProbe::EchoProbe(uint32_t sampleRate, uint32_t channels)
    : channels_(channels ? channels : 1),
      needFrames_(kRepeats * kProbeFrames + size_t(uint64_t(sampleRate) * kPathMs / 1000)),
      probe_(kProbeFrames) {
  uint32_t x = 0x2545F491u;  // any fixed seed: the sequence only has to be known
  for (auto& v : probe_) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v = (x & 1u) ? kLevel : int16_t(-kLevel);
  }
  heard_.reserve(needFrames_);
}

void EchoProbe::Reset() {
  played_ = 0;
  searched_ = 0;
  heard_.clear();
  best_ = 0.0;
}

void EchoProbe::FillOutput(int16_t* dst, size_t frames) {
  const size_t total = kRepeats * probe_.size();
  for (size_t f = 0; f < frames; ++f, ++played_) {
    const int16_t v = played_ < total ? probe_[played_ % probe_.size()] : int16_t(0);
    for (uint32_t c = 0; c < channels_; ++c) dst[f * channels_ + c] = v;
  }
}

void EchoProbe::OnCaptured(const int16_t* src, size_t frames) {
  if (played_ == 0) return;  // recorded before the probe went out
  for (size_t f = 0; f < frames && heard_.size() < needFrames_; ++f) {
    float sum = 0.0f;
    for (uint32_t c = 0; c < channels_; ++c) sum += float(src[f * channels_ + c]);
    heard_.push_back(sum / float(channels_));
  }
}

EchoProbe::Verdict EchoProbe::Decide() {
  const size_t n = probe_.size();
  const double probeEnergy = double(n) * kLevel * kLevel;
  // Only the lags that became complete since the last call are searched.
  for (; searched_ + n <= heard_.size(); ++searched_) {
    const float* x = &heard_[searched_];
    double dot = 0.0, energy = 0.0;
    for (size_t i = 0; i < n; ++i) {
      dot += double(probe_[i]) * x[i];
      energy += double(x[i]) * x[i];
    }
    if (energy <= 0.0) continue;
    const double c = dot / std::sqrt(probeEnergy * energy);
    if (c > best_) best_ = c;
  }
  if (best_ >= kEchoCorrelation) return Verdict::kEcho;
  if (heard_.size() < needFrames_) return Verdict::kListening;
  double totalEnergy = 0.0;
  for (float v : heard_) totalEnergy += double(v) * v;
  const double rms = std::sqrt(totalEnergy / double(heard_.size()));
  if (rms > kMaskingRatio * kLevel) return Verdict::kTooLoud;
  return Verdict::kClear;
}

}  // namespace velmora::mmerepeater

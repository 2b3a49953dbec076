#include "mmerepeater/core/echo_probe.h"

#include <cmath>

namespace velmora::mmerepeater {

EchoProbe::EchoProbe(uint32_t sampleRate, uint32_t channels)
    : channels_(channels ? channels : 1),
      keepFrames_(size_t(uint64_t(sampleRate) * kKeepMs / 1000)),
      probe_(kProbeFrames) {
  uint32_t x = 0x2545F491u;  // any fixed seed: the sequence only has to be known
  for (auto& v : probe_) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v = (x & 1u) ? kLevel : int16_t(-kLevel);
  }
  heard_.reserve(keepFrames_);
}

void EchoProbe::Reset() {
  played_ = 0;
  heard_.clear();
  best_ = 0.0;
}

void EchoProbe::FillOutput(int16_t* dst, size_t frames) {
  for (size_t f = 0; f < frames; ++f, ++played_) {
    const int16_t v = played_ < probe_.size() ? probe_[played_] : int16_t(0);
    for (uint32_t c = 0; c < channels_; ++c) dst[f * channels_ + c] = v;
  }
}

void EchoProbe::OnCaptured(const int16_t* src, size_t frames) {
  if (played_ == 0) return;  // recorded before the probe went out
  for (size_t f = 0; f < frames && heard_.size() < keepFrames_; ++f) {
    float sum = 0.0f;
    for (uint32_t c = 0; c < channels_; ++c) sum += float(src[f * channels_ + c]);
    heard_.push_back(sum / float(channels_));
  }
}

EchoProbe::Verdict EchoProbe::Decide(uint32_t elapsedMs) {
  if (elapsedMs < kListenMs && heard_.size() < keepFrames_) return Verdict::kListening;
  const size_t n = probe_.size();
  if (heard_.size() < n) return Verdict::kClear;
  const double probeEnergy = double(n) * kLevel * kLevel;
  // Sliding energy of the recorded window at each lag.
  double windowEnergy = 0.0, totalEnergy = 0.0;
  for (size_t i = 0; i < n; ++i) windowEnergy += double(heard_[i]) * heard_[i];
  for (float v : heard_) totalEnergy += double(v) * v;
  best_ = 0.0;
  for (size_t lag = 0; lag + n <= heard_.size(); ++lag) {
    if (lag > 0) {
      const double out = heard_[lag - 1], in = heard_[lag + n - 1];
      windowEnergy += in * in - out * out;
    }
    if (windowEnergy <= 0.0) continue;
    double dot = 0.0;
    const float* x = &heard_[lag];
    for (size_t i = 0; i < n; ++i) dot += double(probe_[i]) * x[i];
    const double c = dot / std::sqrt(probeEnergy * windowEnergy);
    if (c > best_) best_ = c;
  }
  if (best_ >= kEchoCorrelation) return Verdict::kEcho;
  const double rms = std::sqrt(totalEnergy / double(heard_.size()));
  if (rms > kMaskingRatio * kLevel) return Verdict::kTooLoud;
  return Verdict::kClear;
}

}  // namespace velmora::mmerepeater

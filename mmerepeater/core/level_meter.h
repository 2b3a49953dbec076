// level_meter.h: the peak meter of the repeater window.
//
// The audio thread feeds every captured block; the window reads the levels
// on its timer. Each channel shows its peak with a falling bar (the bar
// drops at a fixed rate in dB per second, as on a mixing desk) so short
// clicks stay visible for a moment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::mmerepeater {

constexpr float kMeterFloorDb = -60.0f;

class LevelMeter {
 public:
  static constexpr uint32_t kMaxChannels = 8;
  // falloffDbPerSecond: how fast the bar drops after a peak.
  LevelMeter(uint32_t sampleRate, uint32_t channels, float falloffDbPerSecond = 20.0f);

  void Process(const int16_t* interleaved, size_t frames);
  void Reset();

  // Level of a channel in dBFS, at most 0, at least kMeterFloorDb.
  float PeakDb(uint32_t channel) const;
  // The same as a bar length 0..1 over kMeterFloorDb..0 dB.
  float BarFraction(uint32_t channel) const;
  uint32_t Channels() const { return channels_; }

 private:
  uint32_t rate_;
  uint32_t channels_;
  float falloff_;
  float peakDb_[kMaxChannels];
};

}  // namespace velmora::mmerepeater

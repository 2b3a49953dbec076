// The repeater's one PCM format (input and output alike, no conversion) and
// the numbers derived from it: part size, poll period, meter timer interval,
// channel levels and the level meter scale.
#pragma once

#include <cstdint>
#include <string>

#include "contracts/wave_layout.h"
#include "repeater/core/ks_layout.h"

namespace velmora::repeater {

// Default speaker mask for a channel count (the driver's too); any other count gives 0.
using velmora::contracts::DefaultChannelMask;

// Plain PCM (tag 1) unless the container is wider than 16 bits, there are more
// than two channels, or the mask is not the count's default: then extensible.
WaveFormatExtensible BuildStreamFormat(uint32_t rate, uint32_t bits, uint32_t channels, uint32_t mask);

// ((total ms x bytes per second) / parts) / 1000 in 32 bits, rounded up to a
// whole frame. Returns false with the error text when it is below one frame,
// or when the product leaves 32 bits (settings outside the supported range).
bool ComputePartSize(uint32_t totalMs, uint32_t parts, const WaveFormatExtensible& fmt, uint32_t& partSize,
                     std::string& error);

// Sleep between passes of the copy loop: (total ms / parts) / 2, 1..10 ms.
uint32_t PollPeriodMs(uint32_t totalMs, uint32_t parts);
// Meter refresh of the window: total ms / parts, 50..200 ms.
uint32_t MeterIntervalMs(uint32_t totalMs, uint32_t parts);

inline constexpr int kMaxChannels = 9;
// Mean absolute sample per channel, widened to 32 bits, over the frames of
// a span. Containers other than 8, 16, 24 and 32 bits give 0.
void ChannelLevels(const uint8_t* data, uint32_t bytes, const WaveFormatExtensible& fmt,
                   uint32_t levels[kMaxChannels]);
// 0..100; half of full scale shows 100.
uint32_t LevelMeterPercent(uint32_t level);

}  // namespace velmora::repeater

// A cable's settings: what each one means, its default and the one rule
// that accepts a value. The parameters module reads and writes them, the
// control requests change them and the cable engine applies them; all three
// judge a value here.
#pragma once

#include <stdint.h>

#include "driver/core/wave_format.h"

namespace velmora::driver {

struct CableSettings {
  uint32_t maximumInstances;
  uint32_t msPerInterrupt;
  FormatRange range;
  uint32_t formatLimiting;  // kLimitBuiltIn, kLimitConfigured or kLimitCableFormat
  bool volumeControl;
  uint32_t sourceLineTypes;
  uint32_t connectedSourceLines;
  uint32_t clockCorrection;  // unsigned 16.16
};

// What a cable offers new streams.
enum FormatLimiting : uint32_t {
  kLimitBuiltIn = 0,      // the built-in range
  kLimitConfigured = 1,   // the configured range
  kLimitCableFormat = 2,  // the running cable format only (the configured range before one exists)
};

inline constexpr uint32_t kDefaultCableCount = 1;
inline constexpr uint32_t kDefaultMaximumInstances = 20;
inline constexpr uint32_t kDefaultMsPerInterrupt = 7;
inline constexpr FormatRange kDefaultConfiguredRange = {22050, 48000, 8, 16, 1, 2};
inline constexpr uint32_t kDefaultFormatLimiting = kLimitConfigured;
inline constexpr uint32_t kDefaultSourceLineTypes = 7;       // line out, microphone, line in
inline constexpr uint32_t kDefaultConnectedSourceLines = 2;  // the microphone
inline constexpr uint32_t kDefaultChannelConfig = 0x3;        // front left and right
inline constexpr uint32_t kClockCorrectionOne = 0x10000;     // 1.0: the cable clock runs at its rate
inline constexpr uint32_t kMinMsPerInterrupt = 1;
inline constexpr uint32_t kMaxMsPerInterrupt = 20;

// Fixed limits of a stream and its cable, beside the defaults above.
// How much audio a stream keeps queued: at least kMinQueuedMs (or
// kMinQueuedEntries pieces), never more than kMaxQueuedMs or
// kMaxQueuedEntries pieces. Before a stream has a format, the byte limits
// are fixed ones.
inline constexpr uint32_t kMinQueuedMs = 50;
inline constexpr uint32_t kMaxQueuedMs = 1000;
inline constexpr uint32_t kMinQueuedBytesWithoutFormat = 4096;
inline constexpr uint32_t kMaxQueuedBytesWithoutFormat = 32768;
inline constexpr uint32_t kMinQueuedEntries = 4;
inline constexpr uint32_t kMaxQueuedEntries = 16;
// The mix buffer holds at least this much of the cable format (more when
// the timer period is longer).
inline constexpr uint32_t kMinMixMs = 20;
// The allocator framing a stream asks for: kFramingFrames frames of
// kFramingMs each, in the stream format.
inline constexpr uint32_t kFramingFrames = 8;
inline constexpr uint32_t kFramingMs = 15;
inline constexpr uint32_t kFramingFlags = 0x80000002u;  // frame integrity, system memory
inline constexpr uint32_t kFramingFileAlignment = 3;    // long-aligned

// The defaults every cable starts from before its values are read.
CableSettings DefaultCableSettings();

// Validation, one rule per value.
inline bool ValidNumberOfCables(uint32_t v) { return v >= 1 && v <= 256; }
inline bool ValidMaximumInstances(uint32_t v) { return v >= 1 && v <= 100; }
inline bool ValidMsPerInterrupt(uint32_t v) { return v >= kMinMsPerInterrupt && v <= kMaxMsPerInterrupt; }
inline bool ValidFormatLimiting(uint32_t v) { return v <= kLimitCableFormat; }
inline bool ValidSourceLineTypes(uint32_t v) { return v >= 1 && v <= 7; }
inline bool ValidConnectedSourceLines(uint32_t v, uint32_t types) { return v != 0 && (v & ~types) == 0; }
// The six format values as one set: inside the built-in range, each
// minimum at most its maximum.
bool ValidFormatRange(const FormatRange& r);
// A stream rate the driver takes: the built-in range's.
inline bool ValidRate(uint32_t rate) { return rate >= kBuiltInRange.minRate && rate <= kBuiltInRange.maxRate; }
// The rate factor in percent, rounded: (((v * 100000 + 32768) >> 16) + 500) / 1000,
// all in 64 bits.
uint32_t ClockCorrectionPercent(uint32_t v);
// Accepted when the percentage lies in 90..110.
inline bool ValidClockCorrection(uint32_t v) { return ClockCorrectionPercent(v) - 90u <= 20u; }

}  // namespace velmora::driver

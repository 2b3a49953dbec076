// Per-stream sample format converter, the saturating mix and level-to-gain.
//
// A stream's audio is turned into the cable format (render) or the cable
// format into the stream's (capture): rate by linear interpolation,
//   out = (rateDst * prev + phase * (next - prev)) / rateDst,
// phase stepping by rateSrc modulo rateDst; channels by a fixed mapping;
// optionally a gain per source channel, (num * s + den / 2) / den. Samples
// are widened to the top of a 32-bit word and narrowed back by truncation.
// Integer only; no platform call.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/wave_format.h"

namespace velmora::driver {

class FormatConverter {
 public:
  // Empties both formats and every flag: not valid.
  void Clear();
  // Expects a cleared converter. False (and still not valid) unless both
  // formats are usable extensible PCM in 200..1000000 Hz, 8..32 bits,
  // 1..8 channels.
  bool SetUp(const WaveFormatExt& source, const WaveFormatExt& destination);
  // Converts whole source frames into whole destination frames; the
  // interpolation state carries over to the next call. gains: null or 8
  // pairs, one per source channel.
  void Convert(const uint8_t* src, uint32_t srcBytes, uint8_t* dst, uint32_t dstBytes, const GainPair* gains,
               uint32_t* srcUsed, uint32_t* dstProduced);
  // A new source rate for a running converter (200..1000000; others ignored).
  void SetSourceRate(uint32_t rate);

  bool Valid() const { return valid_; }
  bool Identical() const { return identical_; }
  bool IntegerRatio() const { return integerRatio_; }
  uint32_t Phase() const { return phase_; }
  int64_t Skip() const { return skip_; }
  const WaveFormatExt& Source() const { return src_; }
  const WaveFormatExt& Destination() const { return dst_; }
  const WaveFormatExt& Intermediate() const { return mid_; }

 private:
  template <uint32_t SB, uint32_t DB>
  void ConvertFrames(const uint8_t* src, uint32_t srcBytes, uint8_t* dst, uint32_t dstBytes, const GainPair* gains,
                     uint32_t* srcUsed, uint32_t* dstProduced);

  WaveFormatExt src_;
  WaveFormatExt dst_;
  WaveFormatExt mid_;
  int32_t prev_[kMaxChannels];
  int32_t next_[kMaxChannels];
  bool prevLoaded_;
  bool nextLoaded_;
  uint32_t srcBytesPerSample_;
  uint32_t dstBytesPerSample_;
  uint32_t phase_;
  int64_t skip_;
  bool identical_;
  bool integerRatio_;
  bool valid_;
};

// Widen one sample of 1..4 bytes to the top of a 32-bit word, and back.
int32_t WidenSample(const uint8_t* p, uint32_t bytesPerSample);
void NarrowSample(int32_t s, uint8_t* p, uint32_t bytesPerSample);

// Saturating add of `bytes` bytes of src into dst, both in a format with
// `bytesPerSample` bytes per sample (1..4).
void MixAdd(uint8_t* dst, const uint8_t* src, uint32_t bytes, uint32_t bytesPerSample);

// Gain pair of a level in 1/65536 dB; 0x80000000 (minus infinity) mutes.
GainPair LevelToRatio(int32_t level);

// A settable stream or line level: 0x80000000, or -100 dB..0 dB.
inline constexpr int32_t kLevelMute = static_cast<int32_t>(0x80000000u);
inline constexpr int32_t kLevelMinimum = -0x640000;
inline bool LevelSettable(int32_t level) { return level == kLevelMute || (level >= kLevelMinimum && level <= 0); }

}  // namespace velmora::driver

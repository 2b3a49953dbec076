// Per-stream sample format converter and level-to-gain.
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

// Truncating division by a fixed rate (2..2^20) without a divide
// instruction: a multiply by the rounded-up reciprocal and a fixed shift,
// exact for every dividend of magnitude up to divisor x 2^31 (whenever the
// quotient is a 32-bit sample, as an interpolated one is). A divisor of 256
// or less is doubled until it exceeds 256, and the dividend with it, so that
// its reciprocal fits a 64-bit word.
class RateDivider {
 public:
  void SetUp(uint32_t divisor);
  // The dividend's scale: a caller whose dividend is a sum of products
  // scales one factor of each by it and calls DivideScaled.
  uint32_t Scale() const { return scale_; }
  int64_t Divide(int64_t n) const { return DivideScaled(static_cast<int64_t>(static_cast<uint64_t>(n) << scale_)); }
  int64_t DivideScaled(int64_t scaled) const {
    // Sign and magnitude without a branch: noise has no predictable sign.
    const uint64_t sign = static_cast<uint64_t>(scaled >> 63);
    const uint64_t magnitude = (static_cast<uint64_t>(scaled) ^ sign) - sign;
    const uint64_t q = MulHigh(magnitude, magic_) >> (kShift - 64);
    return static_cast<int64_t>((q ^ sign) - sign);
  }

 private:
  static uint64_t MulHigh(uint64_t a, uint64_t b) {
#ifdef __SIZEOF_INT128__
    return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b) >> 64);
#else
    const uint64_t al = a & 0xFFFFFFFFu, ah = a >> 32, bl = b & 0xFFFFFFFFu, bh = b >> 32;
    const uint64_t ll = al * bl, lh = al * bh, hl = ah * bl, hh = ah * bh;
    const uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    return hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
#endif
  }
  // ceil(2^kShift / d) for 256 < d <= 2^20 is below 2^64, and its error
  // (below d) times a dividend up to d x 2^31 stays below 2^kShift.
  static constexpr uint32_t kShift = 72;
  // The smallest divisor used unscaled: 2^(kShift - 64) + 1.
  static constexpr uint64_t kMinUnscaled = (uint64_t{1} << (kShift - 64)) + 1;
  uint64_t magic_;
  uint32_t scale_;
};

// One sample of B bytes (1..4; 1 is unsigned) widened to the top of a
// 32-bit word, and narrowed back by truncation.
template <uint32_t B>
inline int32_t WidenAs(const uint8_t* p) {
  static_assert(B >= 1 && B <= 4, "1..4 bytes per sample");
  if constexpr (B == 1) return static_cast<int32_t>(static_cast<uint32_t>(p[0] ^ 0x80u) << 24);
  if constexpr (B == 2) return static_cast<int32_t>((static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8) << 16);
  if constexpr (B == 3)
    return static_cast<int32_t>(
        (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16) << 8);
  if constexpr (B == 4)
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

template <uint32_t B>
inline void NarrowAs(int32_t s, uint8_t* p) {
  static_assert(B >= 1 && B <= 4, "1..4 bytes per sample");
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian samples stored as words");
  const uint32_t v = static_cast<uint32_t>(s);
  if constexpr (B == 1) p[0] = static_cast<uint8_t>((v >> 24) ^ 0x80u);
  if constexpr (B == 2) {
    const uint16_t top = static_cast<uint16_t>(v >> 16);
    __builtin_memcpy(p, &top, 2);  // one store
  }
  if constexpr (B == 3) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 24);
  }
  if constexpr (B == 4) __builtin_memcpy(p, &v, 4);
}

class FormatConverter {
 public:
  // Empties both formats and every flag: not valid.
  void Clear();
  // Expects a cleared converter. False (and still not valid) unless both
  // formats are usable extensible PCM in 200..1000000 Hz, 8..32 bits,
  // 1..8 channels.
  bool SetUp(const WaveFormatExtensible& source, const WaveFormatExtensible& destination);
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
  const WaveFormatExtensible& Source() const { return src_; }
  const WaveFormatExtensible& Destination() const { return dst_; }
  const WaveFormatExtensible& Intermediate() const { return mid_; }

 private:
  // Sets the source rate's derived state: intermediate format, identical
  // and integer-ratio flags.
  void SetRates();

  template <uint32_t SB, uint32_t DB>
  void ConvertFrames(const uint8_t* src, uint32_t srcBytes, uint8_t* dst, uint32_t dstBytes, const GainPair* gains,
                     uint32_t* srcUsed, uint32_t* dstProduced);

  WaveFormatExtensible src_;
  WaveFormatExtensible dst_;
  WaveFormatExtensible mid_;
  int32_t prev_[kMaxChannels];
  int32_t next_[kMaxChannels];
  bool prevLoaded_;
  bool nextLoaded_;
  uint32_t srcBytesPerSample_;
  uint32_t dstBytesPerSample_;
  uint32_t phase_;
  int64_t skip_;
  RateDivider byRate_;  // the destination rate
  bool identical_;
  bool integerRatio_;
  bool valid_;
};

// A 64-bit intermediate held to the 32-bit sample range.
inline int32_t Saturate32(int64_t v) {
  if (v > 0x7FFFFFFF) return 0x7FFFFFFF;
  if (v < -0x7FFFFFFFLL - 1) return static_cast<int32_t>(-0x7FFFFFFFLL - 1);
  return static_cast<int32_t>(v);
}

// WidenAs / NarrowAs for a size known only at run time (1..4; anything
// else is taken as 4).
int32_t WidenSample(const uint8_t* p, uint32_t bytesPerSample);
void NarrowSample(int32_t s, uint8_t* p, uint32_t bytesPerSample);

// Gain pair of a level in 1/65536 dB; 0x80000000 (minus infinity) mutes.
GainPair LevelToRatio(int32_t level);

// A settable stream or line level: 0x80000000, or -100 dB..0 dB.
inline constexpr int32_t kLevelMute = static_cast<int32_t>(0x80000000u);
inline constexpr int32_t kLevelMinimum = -0x640000;
inline bool LevelSettable(int32_t level) { return level == kLevelMute || (level >= kLevelMinimum && level <= 0); }

}  // namespace velmora::driver

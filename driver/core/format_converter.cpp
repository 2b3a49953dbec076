#include "driver/core/format_converter.h"

namespace velmora::driver {
namespace {

inline bool SameSubFormatAndTag(const WaveFormatExt& f) {
  return f.wFormatTag == kWaveFormatExtensible && GuidEqual(f.SubFormat, kSubtypePcm);
}

bool ConverterAccepts(const WaveFormatExt& f) { return SameSubFormatAndTag(f) && IsUsablePcm(f); }

}  // namespace

int32_t WidenSample(const uint8_t* p, uint32_t bytesPerSample) {
  switch (bytesPerSample) {
    case 1: return WidenAs<1>(p);
    case 2: return WidenAs<2>(p);
    case 3: return WidenAs<3>(p);
    default: return WidenAs<4>(p);
  }
}

void NarrowSample(int32_t s, uint8_t* p, uint32_t bytesPerSample) {
  switch (bytesPerSample) {
    case 1: return NarrowAs<1>(s, p);
    case 2: return NarrowAs<2>(s, p);
    case 3: return NarrowAs<3>(s, p);
    default: return NarrowAs<4>(s, p);
  }
}

void RateDivider::SetUp(uint32_t divisor) {
  if (divisor < 2) divisor = 2;  // 1 would need a multiplier of 2^72
  scale_ = 0;
  while ((static_cast<uint64_t>(divisor) << scale_) < kMinUnscaled) ++scale_;
  const uint64_t d = static_cast<uint64_t>(divisor) << scale_;
  // 2^64 = q * d + r, so 2^72 / d = q * 2^8 + r * 2^8 / d, rounded up.
  constexpr uint32_t extra = kShift - 64;
  uint64_t q = ~0ull / d;
  uint64_t r = ~0ull % d + 1;
  if (r == d) {
    ++q;
    r = 0;
  }
  magic_ = (q << extra) + ((r << extra) + d - 1) / d;
}

void FormatConverter::Clear() {
  MemZero(this, sizeof *this);
}

bool FormatConverter::SetUp(const WaveFormatExt& source, const WaveFormatExt& destination) {
  if (!ConverterAccepts(source) || !ConverterAccepts(destination)) {
    valid_ = false;
    return false;
  }
  src_ = source;
  dst_ = destination;
  srcBytesPerSample_ = (source.wBitsPerSample + 7u) / 8u;
  dstBytesPerSample_ = (destination.wBitsPerSample + 7u) / 8u;
  prevLoaded_ = false;
  nextLoaded_ = false;
  phase_ = 0;
  skip_ = 0;
  byRate_.SetUp(destination.nSamplesPerSec);
  SetRates();
  valid_ = true;
  return true;
}

void FormatConverter::SetSourceRate(uint32_t rate) {
  if (!valid_ || rate < kBuiltInRange.minRate || rate > kBuiltInRange.maxRate) return;
  src_.nSamplesPerSec = rate;
  src_.nAvgBytesPerSec = rate * src_.nBlockAlign;
  SetRates();
}

void FormatConverter::SetRates() {
  mid_ = MakeCableFormat(src_.nSamplesPerSec, 32, src_.nChannels);
  identical_ = src_.nSamplesPerSec == dst_.nSamplesPerSec && src_.wBitsPerSample == dst_.wBitsPerSample &&
               src_.nChannels == dst_.nChannels;
  if (identical_) {
    integerRatio_ = false;
  } else {
    integerRatio_ = src_.nSamplesPerSec % dst_.nSamplesPerSec == 0;
    if (integerRatio_) nextLoaded_ = false;
  }
}


void FormatConverter::Convert(const uint8_t* src, uint32_t srcBytes, uint8_t* dst, uint32_t dstBytes,
                              const GainPair* gains, uint32_t* srcUsed, uint32_t* dstProduced) {
  *srcUsed = 0;
  *dstProduced = 0;
  if (!valid_) return;
  if (identical_ && gains == nullptr) {
    const uint32_t n = srcBytes < dstBytes ? srcBytes : dstBytes;
    MemCopy(dst, src, n);
    *srcUsed = n;
    *dstProduced = n;
    return;
  }
  // One loop per pair of container sizes, so the per-sample work inlines.
#define LOOM_CONVERT_CASE(a, b) \
  case (a - 1) * 4 + (b - 1):   \
    ConvertFrames<a, b>(src, srcBytes, dst, dstBytes, gains, srcUsed, dstProduced); \
    break;
  switch ((srcBytesPerSample_ - 1) * 4 + (dstBytesPerSample_ - 1)) {
    LOOM_CONVERT_CASE(1, 1) LOOM_CONVERT_CASE(1, 2) LOOM_CONVERT_CASE(1, 3) LOOM_CONVERT_CASE(1, 4)
    LOOM_CONVERT_CASE(2, 1) LOOM_CONVERT_CASE(2, 2) LOOM_CONVERT_CASE(2, 3) LOOM_CONVERT_CASE(2, 4)
    LOOM_CONVERT_CASE(3, 1) LOOM_CONVERT_CASE(3, 2) LOOM_CONVERT_CASE(3, 3) LOOM_CONVERT_CASE(3, 4)
    LOOM_CONVERT_CASE(4, 1) LOOM_CONVERT_CASE(4, 2) LOOM_CONVERT_CASE(4, 3) LOOM_CONVERT_CASE(4, 4)
    default: break;
  }
#undef LOOM_CONVERT_CASE
}

template <uint32_t SB, uint32_t DB>
void FormatConverter::ConvertFrames(const uint8_t* src, uint32_t srcBytes, uint8_t* dst, uint32_t dstBytes,
                                    const GainPair* gains, uint32_t* srcUsed, uint32_t* dstProduced) {
  const uint32_t srcAlign = src_.nBlockAlign;
  const uint32_t dstAlign = dst_.nBlockAlign;
  const uint32_t s = src_.nChannels;
  const uint32_t d = dst_.nChannels;
  const uint32_t rateSrc = src_.nSamplesPerSec;
  const uint32_t rateDst = dst_.nSamplesPerSec;
  const RateDivider byRate = byRate_;
  // The dividend rd * p + phase * (n - p), scaled through its factors.
  const int64_t rd = static_cast<int64_t>(rateDst) << byRate.Scale();
  const bool integerRatio = integerRatio_;
  const bool direct = gains == nullptr && s == d;
  // The interpolation state lives in locals for the loop: the byte stores
  // to dst could alias the members and would reload them every sample.
  uint32_t phase = phase_;
  int64_t skip = skip_;
  bool prevLoaded = prevLoaded_;
  bool nextLoaded = nextLoaded_;
  int32_t prev[kMaxChannels];
  int32_t next[kMaxChannels];
  // Whole arrays: a fixed-size copy inlines, a per-channel loop becomes a
  // memcpy call.
  for (uint32_t c = 0; c < kMaxChannels; ++c) {
    prev[c] = prev_[c];
    next[c] = next_[c];
  }
  uint32_t pos = 0;
  uint32_t out = 0;
  int32_t frame[kMaxChannels];
  int32_t mapped[kMaxChannels];

  while (dstBytes - out >= dstAlign) {
    if (direct && !integerRatio && rateSrc < rateDst && prevLoaded && skip <= 0) {
      // Upsampling with the same channels and no gains, the common render
      // case: the steps of this loop where at most one source frame is
      // passed per destination frame, without the branches that cannot apply.
      const int64_t scale = byRate.Scale();
      while (dstBytes - out >= dstAlign) {
        if (!nextLoaded) {
          if (srcBytes - pos < srcAlign) break;
          for (uint32_t c = 0; c < s; ++c) next[c] = WidenAs<SB>(src + pos + c * SB);
          pos += srcAlign;
          nextLoaded = true;
          skip -= srcAlign;
        }
        uint8_t* const to = dst + out;
        if (phase == 0) {
          for (uint32_t c = 0; c < s; ++c) NarrowAs<DB>(prev[c], to + c * DB);
        } else {
          const int64_t ph = static_cast<int64_t>(phase) << scale;
          for (uint32_t c = 0; c < s; ++c) {
            const int64_t p = prev[c];
            NarrowAs<DB>(
                static_cast<int32_t>(byRate.DivideScaled(rd * p + ph * (static_cast<int64_t>(next[c]) - p))),
                to + c * DB);
          }
        }
        out += dstAlign;
        phase += rateSrc;
        if (phase >= rateDst) {
          phase -= rateDst;
          for (uint32_t c = 0; c < kMaxChannels; ++c) prev[c] = next[c];
          nextLoaded = false;
          skip += srcAlign;
        }
      }
      break;  // the destination is full or the source ran out: as below
    }
    if (skip > 0) {
      const uint32_t left = srcBytes - pos;
      const uint32_t pass = skip < static_cast<int64_t>(left) ? static_cast<uint32_t>(skip) : left;
      pos += pass;
      skip -= pass;
    }
    if (!prevLoaded) {
      // A partial trailing frame is left for the caller, never read past.
      if (skip > 0 || srcBytes - pos < srcAlign) break;
      for (uint32_t c = 0; c < s; ++c) prev[c] = WidenAs<SB>(src + pos + c * SB);
      pos += srcAlign;
      prevLoaded = true;
      skip -= srcAlign;
    }
    if (!integerRatio && !nextLoaded) {
      if (srcBytes - pos < srcAlign) break;
      for (uint32_t c = 0; c < s; ++c) next[c] = WidenAs<SB>(src + pos + c * SB);
      pos += srcAlign;
      nextLoaded = true;
      skip -= srcAlign;
    }
    uint8_t* const to = dst + out;
    if (direct) {
      // Same channels and no gains: each sample goes straight out.
      if (integerRatio || phase == 0) {
        for (uint32_t c = 0; c < s; ++c) NarrowAs<DB>(prev[c], to + c * DB);
      } else {
        const int64_t ph = static_cast<int64_t>(phase) << byRate.Scale();
        for (uint32_t c = 0; c < s; ++c) {
          const int64_t p = prev[c];
          NarrowAs<DB>(static_cast<int32_t>(byRate.DivideScaled(rd * p + ph * (static_cast<int64_t>(next[c]) - p))),
                       to + c * DB);
        }
      }
    } else {
      if (integerRatio || phase == 0) {
        // At phase 0 the interpolation is exactly the previous frame.
        for (uint32_t c = 0; c < kMaxChannels; ++c) frame[c] = prev[c];
      } else {
        const int64_t ph = static_cast<int64_t>(phase) << byRate.Scale();
        for (uint32_t c = 0; c < s; ++c) {
          const int64_t p = prev[c];
          frame[c] = static_cast<int32_t>(byRate.DivideScaled(rd * p + ph * (static_cast<int64_t>(next[c]) - p)));
        }
      }
      if (gains) {
        for (uint32_t c = 0; c < s; ++c) {
          const int64_t den = gains[c].den;
          const int64_t v = den == 0 ? 0 : (static_cast<int64_t>(gains[c].num) * frame[c] + den / 2) / den;
          frame[c] = Saturate32(v);
        }
      }
      const int32_t* outFrame = frame;
      if (s != d) {
        outFrame = mapped;
        if (s == 2 && d == 4) {
          mapped[0] = mapped[2] = frame[0];
          mapped[1] = mapped[3] = frame[1];
        } else if (s == 2 && d == 1) {
          mapped[0] = static_cast<int32_t>((static_cast<int64_t>(frame[0]) + frame[1]) / 2);
        } else if (s == 1 && d == 2) {
          mapped[0] = mapped[1] = frame[0];
        } else {
          int64_t sum = 0;
          for (uint32_t c = 0; c < s; ++c) sum += frame[c];
          const int32_t mean = Saturate32(sum / static_cast<int64_t>(s));
          for (uint32_t c = 0; c < d; ++c) mapped[c] = mean;
        }
      }
      for (uint32_t c = 0; c < d; ++c) NarrowAs<DB>(outFrame[c], to + c * DB);
    }
    out += dstAlign;

    phase += rateSrc;
    if (phase >= rateDst) {
      uint32_t n;
      if (phase < 2 * rateDst) {  // up to twice the destination rate: a subtraction
        n = 1;
        phase -= rateDst;
      } else {
        n = static_cast<uint32_t>(byRate.Divide(phase));
        phase -= n * rateDst;
      }
      nextLoaded = false;
      if (n == 1 && !integerRatio) {
        for (uint32_t c = 0; c < kMaxChannels; ++c) prev[c] = next[c];
      } else {
        prevLoaded = false;
      }
      skip += static_cast<int64_t>(n) * srcAlign;
    }
  }
  phase_ = phase;
  skip_ = skip;
  prevLoaded_ = prevLoaded;
  nextLoaded_ = nextLoaded;
  for (uint32_t c = 0; c < kMaxChannels; ++c) {
    prev_[c] = prev[c];
    next_[c] = next[c];
  }
  *srcUsed = pos;
  *dstProduced = out;
}

// The level-to-gain walk works in tenths of a decibel on a 2^14 fixed point.
constexpr int64_t kLevelStep = 6553;       // 0.1 dB in 1/65536 dB units (65536 / 10, truncated)
constexpr int64_t kMaxLevelSteps = 1000;   // 100 dB, the lowest settable level
constexpr uint64_t kGainOne = 16384;       // 1.0 in 2^14 fixed point
constexpr uint64_t kTenthDecibel = 16574;  // 10^(0.1 / 20) = 1.01158 in 2^14 fixed point, rounded
constexpr uint32_t kGainFractionBits = 14;

GainPair LevelToRatio(int32_t level) {
  if (level == kLevelMute) return GainPair{0, 1};
  const int64_t magnitude = level < 0 ? -static_cast<int64_t>(level) : level;
  int64_t steps = magnitude / kLevelStep;
  if (steps > kMaxLevelSteps) steps = kMaxLevelSteps;
  uint64_t d = kGainOne;
  for (int64_t i = 0; i < steps; ++i) d = (d * kTenthDecibel + kGainOne / 2) >> kGainFractionBits;
  const int32_t one = static_cast<int32_t>(kGainOne);
  GainPair g = level < 0 ? GainPair{one, static_cast<int32_t>(d)} : GainPair{static_cast<int32_t>(d), one};
  if (g.num == g.den) g = GainPair{1, 1};
  return g;
}

}  // namespace velmora::driver

#include "driver/core/format_converter.h"

namespace velmora::driver {
namespace {

constexpr int64_t kInt32Max = 0x7FFFFFFF;
constexpr int64_t kInt32Min = -0x7FFFFFFF - 1;

inline int32_t Clamp32(int64_t v) {
  if (v > kInt32Max) return static_cast<int32_t>(kInt32Max);
  if (v < kInt32Min) return static_cast<int32_t>(kInt32Min);
  return static_cast<int32_t>(v);
}

inline bool SameSubFormatAndTag(const WaveFormatExt& f) {
  return f.wFormatTag == kWaveFormatExtensible && GuidEqual(f.SubFormat, kSubtypePcm);
}

bool ConverterAccepts(const WaveFormatExt& f) { return SameSubFormatAndTag(f) && IsUsablePcm(f); }

}  // namespace

int32_t WidenSample(const uint8_t* p, uint32_t bytesPerSample) {
  switch (bytesPerSample) {
    case 1: return static_cast<int32_t>(static_cast<uint32_t>(p[0] ^ 0x80u) << 24);
    case 2: return static_cast<int32_t>((static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8) << 16);
    case 3:
      return static_cast<int32_t>(
          (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16) << 8);
    default:
      return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                  static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
  }
}

void NarrowSample(int32_t s, uint8_t* p, uint32_t bytesPerSample) {
  switch (bytesPerSample) {
    case 1: p[0] = static_cast<uint8_t>((s >> 24) + 128); break;
    case 2: {
      const int32_t v = s >> 16;
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      break;
    }
    case 3: {
      const int32_t v = s >> 8;
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      p[2] = static_cast<uint8_t>(v >> 16);
      break;
    }
    default: {
      const uint32_t v = static_cast<uint32_t>(s);
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      p[2] = static_cast<uint8_t>(v >> 16);
      p[3] = static_cast<uint8_t>(v >> 24);
      break;
    }
  }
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
  mid_ = MakeCableFormat(source.nSamplesPerSec, 32, source.nChannels);
  srcBytesPerSample_ = (source.wBitsPerSample + 7u) / 8u;
  dstBytesPerSample_ = (destination.wBitsPerSample + 7u) / 8u;
  prevLoaded_ = false;
  nextLoaded_ = false;
  phase_ = 0;
  skip_ = 0;
  identical_ = source.nSamplesPerSec == destination.nSamplesPerSec &&
               source.wBitsPerSample == destination.wBitsPerSample && source.nChannels == destination.nChannels;
  if (identical_) {
    integerRatio_ = false;
  } else {
    integerRatio_ = source.nSamplesPerSec % destination.nSamplesPerSec == 0;
    if (integerRatio_) nextLoaded_ = false;
  }
  valid_ = true;
  return true;
}

void FormatConverter::SetSourceRate(uint32_t rate) {
  if (!valid_ || rate < kBuiltInRange.minRate || rate > kBuiltInRange.maxRate) return;
  src_.nSamplesPerSec = rate;
  src_.nAvgBytesPerSec = rate * src_.nBlockAlign;
  mid_ = MakeCableFormat(rate, 32, src_.nChannels);
  identical_ = src_.nSamplesPerSec == dst_.nSamplesPerSec && src_.wBitsPerSample == dst_.wBitsPerSample &&
               src_.nChannels == dst_.nChannels;
  if (identical_) {
    integerRatio_ = false;
  } else {
    integerRatio_ = src_.nSamplesPerSec % dst_.nSamplesPerSec == 0;
    if (integerRatio_) nextLoaded_ = false;
  }
}


namespace {

template <uint32_t B>
inline int32_t Widen(const uint8_t* p) {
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
inline void Narrow(int32_t s, uint8_t* p) {
  if constexpr (B == 1) p[0] = static_cast<uint8_t>((s >> 24) + 128);
  if constexpr (B == 2) {
    p[0] = static_cast<uint8_t>(s >> 16);
    p[1] = static_cast<uint8_t>(s >> 24);
  }
  if constexpr (B == 3) {
    p[0] = static_cast<uint8_t>(s >> 8);
    p[1] = static_cast<uint8_t>(s >> 16);
    p[2] = static_cast<uint8_t>(s >> 24);
  }
  if constexpr (B == 4) {
    const uint32_t v = static_cast<uint32_t>(s);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
  }
}

}  // namespace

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
  const int64_t rd = rateDst;
  uint32_t pos = 0;
  uint32_t out = 0;
  int32_t frame[kMaxChannels];
  int32_t mapped[kMaxChannels];

  while (dstBytes - out >= dstAlign) {
    if (skip_ > 0) {
      const uint32_t left = srcBytes - pos;
      const uint32_t pass = skip_ < static_cast<int64_t>(left) ? static_cast<uint32_t>(skip_) : left;
      pos += pass;
      skip_ -= pass;
    }
    if (!prevLoaded_) {
      // A partial trailing frame is left for the caller, never read past.
      if (skip_ > 0 || srcBytes - pos < srcAlign) break;
      for (uint32_t c = 0; c < s; ++c) prev_[c] = Widen<SB>(src + pos + c * SB);
      pos += srcAlign;
      prevLoaded_ = true;
      skip_ -= srcAlign;
    }
    if (!integerRatio_ && !nextLoaded_) {
      if (srcBytes - pos < srcAlign) break;
      for (uint32_t c = 0; c < s; ++c) next_[c] = Widen<SB>(src + pos + c * SB);
      pos += srcAlign;
      nextLoaded_ = true;
      skip_ -= srcAlign;
    }
    if (integerRatio_ || phase_ == 0) {
      // At phase 0 the interpolation is exactly the previous frame.
      for (uint32_t c = 0; c < s; ++c) frame[c] = prev_[c];
    } else {
      const int64_t ph = phase_;
      for (uint32_t c = 0; c < s; ++c) {
        const int64_t p = prev_[c];
        frame[c] = static_cast<int32_t>((rd * p + ph * (static_cast<int64_t>(next_[c]) - p)) / rd);
      }
    }
    if (gains) {
      for (uint32_t c = 0; c < s; ++c) {
        const int64_t den = gains[c].den;
        const int64_t v = den == 0 ? 0 : (static_cast<int64_t>(gains[c].num) * frame[c] + den / 2) / den;
        frame[c] = Clamp32(v);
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
        const int32_t mean = Clamp32(sum / static_cast<int64_t>(s));
        for (uint32_t c = 0; c < d; ++c) mapped[c] = mean;
      }
    }
    for (uint32_t c = 0; c < d; ++c) Narrow<DB>(outFrame[c], dst + out + c * DB);
    out += dstAlign;

    phase_ += rateSrc;
    if (phase_ >= rateDst) {
      uint32_t n;
      if (phase_ < 2 * rateDst) {  // up to twice the destination rate: no division
        n = 1;
        phase_ -= rateDst;
      } else {
        n = phase_ / rateDst;
        phase_ %= rateDst;
      }
      nextLoaded_ = false;
      if (n == 1 && !integerRatio_) {
        for (uint32_t c = 0; c < s; ++c) prev_[c] = next_[c];
      } else {
        prevLoaded_ = false;
      }
      skip_ += static_cast<int64_t>(n) * srcAlign;
    }
  }
  *srcUsed = pos;
  *dstProduced = out;
}

void MixAdd(uint8_t* dst, const uint8_t* src, uint32_t bytes, uint32_t bytesPerSample) {
  if (bytesPerSample < 1 || bytesPerSample > 4) return;
  const uint32_t samples = bytes / bytesPerSample;
  for (uint32_t i = 0; i < samples; ++i) {
    uint8_t* dp = dst + i * bytesPerSample;
    const int64_t sum =
        static_cast<int64_t>(WidenSample(dp, bytesPerSample)) + WidenSample(src + i * bytesPerSample, bytesPerSample);
    NarrowSample(Clamp32(sum), dp, bytesPerSample);
  }
}

GainPair LevelToRatio(int32_t level) {
  if (level == kLevelMute) return GainPair{0, 1};
  const int64_t magnitude = level < 0 ? -static_cast<int64_t>(level) : level;
  int64_t steps = magnitude / 6553;
  if (steps > 1000) steps = 1000;
  uint64_t d = 16384;
  for (int64_t i = 0; i < steps; ++i) d = (d * 16574u + 8192u) >> 14;
  GainPair g = level < 0 ? GainPair{16384, static_cast<int32_t>(d)} : GainPair{static_cast<int32_t>(d), 16384};
  if (g.num == g.den) g = GainPair{1, 1};
  return g;
}

}  // namespace velmora::driver

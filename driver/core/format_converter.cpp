#include "driver/core/format_converter.h"

namespace velmora::driver {
namespace {

inline bool SameSubFormatAndTag(const WaveFormatExtensible& f) {
  return f.wFormatTag == kWaveFormatExtensible && GuidEqual(f.SubFormat, kSubtypePcm);
}

bool ConverterAccepts(const WaveFormatExtensible& f) { return SameSubFormatAndTag(f) && IsUsablePcm(f); }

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

bool FormatConverter::SetUp(const WaveFormatExtensible& source, const WaveFormatExtensible& destination) {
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

namespace {

// The per-sample helpers below live inside the conversion loops: each must
// inline there, so that the loops keep their state in registers.
#define LOOM_INLINE inline __attribute__((always_inline))

// Walks the source in whole frames, widening each to 32-bit samples, and
// never reads past the last whole frame. `skip` (the caller's, so that it
// stays in a register) counts the source bytes the interpolation has yet to
// pass over; it goes negative by the frames loaded ahead of the phase.
template <uint32_t SB>
struct FrameCursor {
  const uint8_t* src;
  uint32_t bytes;
  uint32_t align;
  uint32_t pos;

  // The next frame of `channels` samples into `into`; false, and nothing
  // read, when no whole frame is left (a partial trailing frame stays for
  // the caller).
  LOOM_INLINE bool Load(int32_t* into, uint32_t channels, int64_t& skip) {
    if (bytes - pos < align) return false;
    for (uint32_t c = 0; c < channels; ++c) into[c] = WidenAs<SB>(src + pos + c * SB);
    pos += align;
    skip -= align;
    return true;
  }
  // Passes over what the interpolation skips, as far as the source goes.
  LOOM_INLINE void PassSkipped(int64_t& skip) {
    if (skip <= 0) return;
    const uint32_t left = bytes - pos;
    const uint32_t pass = skip < static_cast<int64_t>(left) ? static_cast<uint32_t>(skip) : left;
    pos += pass;
    skip -= pass;
  }
};

// The two source frames the output lies between, and where. The frames
// are the caller's arrays: scalars and arrays apart, the scalars stay in
// registers.
struct Interpolation {
  uint32_t phase;
  bool prevLoaded;
  bool nextLoaded;
  int32_t* prev;
  int32_t* next;
};

// The rate step, apart from sample widths and channels:
//   out = (rateDst * prev + phase * (next - prev)) / rateDst,
// the phase stepping by rateSrc modulo rateDst.
struct Resampler {
  RateDivider byRate;  // the destination rate
  int64_t rd;          // rateDst, scaled for byRate
  uint32_t rateSrc;
  uint32_t rateDst;
  uint32_t srcAlign;
  bool integerRatio;

  // Hands emit(c, sample) each channel's sample at the current phase;
  // `exact` (phase 0, or an integer ratio) takes the previous frame as is.
  template <class Emit>
  LOOM_INLINE void Sample(const Interpolation& st, uint32_t channels, bool exact, const Emit& emit) const {
    if (exact) {
      for (uint32_t c = 0; c < channels; ++c) emit(c, st.prev[c]);
      return;
    }
    const int64_t ph = static_cast<int64_t>(st.phase) << byRate.Scale();
    for (uint32_t c = 0; c < channels; ++c) {
      const int64_t p = st.prev[c];
      emit(c, static_cast<int32_t>(byRate.DivideScaled(rd * p + ph * (static_cast<int64_t>(st.next[c]) - p))));
    }
  }
  // One destination frame on: the source frames the phase passes are
  // owed to `skip`; the frames to load again are marked.
  LOOM_INLINE void Advance(Interpolation& st, int64_t& skip) const {
    st.phase += rateSrc;
    if (st.phase < rateDst) return;
    uint32_t n;
    if (st.phase < 2 * rateDst) {  // up to twice the destination rate: a subtraction
      n = 1;
      st.phase -= rateDst;
    } else {
      n = static_cast<uint32_t>(byRate.Divide(st.phase));
      st.phase -= n * rateDst;
    }
    st.nextLoaded = false;
    if (n == 1 && !integerRatio) {
      for (uint32_t c = 0; c < kMaxChannels; ++c) st.prev[c] = st.next[c];
    } else {
      st.prevLoaded = false;
    }
    skip += static_cast<int64_t>(n) * srcAlign;
  }
  // The same when the source rate is below the destination's: at most one
  // source frame is passed.
  LOOM_INLINE void AdvanceUp(Interpolation& st, int64_t& skip) const {
    st.phase += rateSrc;
    if (st.phase < rateDst) return;
    st.phase -= rateDst;
    for (uint32_t c = 0; c < kMaxChannels; ++c) st.prev[c] = st.next[c];
    st.nextLoaded = false;
    skip += srcAlign;
  }
};

// A gain per source channel: (num * s + den / 2) / den, held to 32 bits.
LOOM_INLINE void ApplyGains(const GainPair* gains, uint32_t channels, int32_t* frame) {
  for (uint32_t c = 0; c < channels; ++c) {
    const int64_t den = gains[c].den;
    const int64_t v = den == 0 ? 0 : (static_cast<int64_t>(gains[c].num) * frame[c] + den / 2) / den;
    frame[c] = Saturate32(v);
  }
}

// The fixed channel map from s source channels onto d: stereo to four
// (front pair repeated), stereo to mono (the mean), mono to stereo, and
// otherwise the mean of all on every channel.
LOOM_INLINE const int32_t* MapChannels(const int32_t* frame, uint32_t s, uint32_t d, int32_t* mapped) {
  if (s == d) return frame;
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
  return mapped;
}

#undef LOOM_INLINE

}  // namespace

template <uint32_t SB, uint32_t DB>
void FormatConverter::ConvertFrames(const uint8_t* src, uint32_t srcBytes, uint8_t* dst, uint32_t dstBytes,
                                    const GainPair* gains, uint32_t* srcUsed, uint32_t* dstProduced) {
  const uint32_t dstAlign = dst_.nBlockAlign;
  const uint32_t s = src_.nChannels;
  const uint32_t d = dst_.nChannels;
  const Resampler rs{byRate_, static_cast<int64_t>(dst_.nSamplesPerSec) << byRate_.Scale(), src_.nSamplesPerSec,
                     dst_.nSamplesPerSec, src_.nBlockAlign, integerRatio_};
  const bool direct = gains == nullptr && s == d;
  // Upsampling with the same channels and no gains is the common render
  // case; once its first frame is loaded it has a loop of its own.
  const bool directUp = direct && !rs.integerRatio && rs.rateSrc < rs.rateDst;
  // The state lives in locals for the loops: the byte stores to dst could
  // alias the members and would reload them every sample. Whole arrays: a
  // fixed-size copy inlines, a per-channel loop becomes a memcpy call.
  FrameCursor<SB> in{src, srcBytes, src_.nBlockAlign, 0};
  int64_t skip = skip_;
  int32_t prev[kMaxChannels];
  int32_t next[kMaxChannels];
  for (uint32_t c = 0; c < kMaxChannels; ++c) {
    prev[c] = prev_[c];
    next[c] = next_[c];
  }
  Interpolation st{phase_, prevLoaded_, nextLoaded_, prev, next};
  uint32_t out = 0;
  int32_t frame[kMaxChannels];
  int32_t mapped[kMaxChannels];

  while (dstBytes - out >= dstAlign) {
    if (directUp && st.prevLoaded && skip <= 0) {
      while (dstBytes - out >= dstAlign) {
        if (!st.nextLoaded) {
          if (!in.Load(st.next, s, skip)) break;
          st.nextLoaded = true;
        }
        uint8_t* const to = dst + out;
        rs.Sample(st, s, st.phase == 0, [to](uint32_t c, int32_t v) { NarrowAs<DB>(v, to + c * DB); });
        out += dstAlign;
        rs.AdvanceUp(st, skip);
      }
      break;  // the destination is full or the source ran out: as below
    }
    in.PassSkipped(skip);
    if (!st.prevLoaded) {
      if (skip > 0 || !in.Load(st.prev, s, skip)) break;
      st.prevLoaded = true;
    }
    if (!rs.integerRatio && !st.nextLoaded) {
      if (!in.Load(st.next, s, skip)) break;
      st.nextLoaded = true;
    }
    uint8_t* const to = dst + out;
    const bool exact = rs.integerRatio || st.phase == 0;
    if (direct) {
      // Same channels and no gains: each sample goes straight out.
      rs.Sample(st, s, exact, [to](uint32_t c, int32_t v) { NarrowAs<DB>(v, to + c * DB); });
    } else {
      rs.Sample(st, s, exact, [&frame](uint32_t c, int32_t v) { frame[c] = v; });
      if (gains) ApplyGains(gains, s, frame);
      const int32_t* outFrame = MapChannels(frame, s, d, mapped);
      for (uint32_t c = 0; c < d; ++c) NarrowAs<DB>(outFrame[c], to + c * DB);
    }
    out += dstAlign;
    rs.Advance(st, skip);
  }
  phase_ = st.phase;
  skip_ = skip;
  prevLoaded_ = st.prevLoaded;
  nextLoaded_ = st.nextLoaded;
  for (uint32_t c = 0; c < kMaxChannels; ++c) {
    prev_[c] = prev[c];
    next_[c] = next[c];
  }
  *srcUsed = in.pos;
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

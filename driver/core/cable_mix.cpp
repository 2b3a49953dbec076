#include "driver/core/cable_mix.h"

#include "driver/core/format_converter.h"

namespace velmora::driver {

void FillSilence(uint8_t* mix, uint32_t bytes, uint32_t bytesPerSample) {
  MemFill(mix, bytesPerSample < 2 ? kSilenceUnsigned8 : 0, bytes);
}

void MixAdd(uint8_t* dst, const uint8_t* src, uint32_t bytes, uint32_t bytesPerSample) {
  if (bytesPerSample < 1 || bytesPerSample > 4) return;
  const uint32_t samples = bytes / bytesPerSample;
  for (uint32_t i = 0; i < samples; ++i) {
    uint8_t* dp = dst + i * bytesPerSample;
    const int64_t sum =
        static_cast<int64_t>(WidenSample(dp, bytesPerSample)) + WidenSample(src + i * bytesPerSample, bytesPerSample);
    NarrowSample(Saturate32(sum), dp, bytesPerSample);
  }
}

void ApplyLineVolume(uint8_t* mix, uint32_t bytes, const WaveFormatExtensible& format, const GainPair* gains8,
                     const uint8_t* muted8) {
  if (!gains8 || !muted8 || format.nChannels == 0) return;
  const uint32_t channels = format.nChannels;
  const uint32_t align = format.nBlockAlign;
  const uint32_t bps = align / channels;
  for (uint32_t off = 0; off + align <= bytes; off += align) {
    for (uint32_t c = 0; c < channels && c < kMaxChannels; ++c) {
      const GainPair g = muted8[c] ? GainPair{0, 1} : gains8[c];
      uint8_t* p = mix + off + c * bps;
      int64_t v = WidenSample(p, bps);
      v = g.den == 0 ? 0 : v * g.num / g.den;
      NarrowSample(Saturate32(v), p, bps);
    }
  }
}

}  // namespace velmora::driver

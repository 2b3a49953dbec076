// The cable's mix: the buffer every running render stream adds into
// (saturating) before the cable volume applies and the capture streams
// take it. Samples of 1..4 bytes, 1 byte unsigned.
#pragma once

#include <stdint.h>

#include "driver/core/wave_format.h"

namespace velmora::driver {

// Silence of 1-byte samples is their midpoint; wider samples are signed.
inline constexpr uint8_t kSilenceUnsigned8 = 0x80;

void FillSilence(uint8_t* mix, uint32_t bytes, uint32_t bytesPerSample);

// Saturating add of `bytes` bytes of src into dst, both in a format with
// `bytesPerSample` bytes per sample (1..4).
void MixAdd(uint8_t* dst, const uint8_t* src, uint32_t bytes, uint32_t bytesPerSample);

// The cable's output line over `bytes` of the mix in `format`: a gain pair
// per channel (up to 8), and a muted channel silenced.
void ApplyLineVolume(uint8_t* mix, uint32_t bytes, const WaveFormatExtensible& format, const GainPair* gains8,
                     const uint8_t* muted8);

}  // namespace velmora::driver

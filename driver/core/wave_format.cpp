#include "driver/core/wave_format.h"

namespace velmora::driver {

WaveFormatExtensible MakeCableFormat(uint32_t rate, uint32_t validBits, uint32_t channels) {
  WaveFormatExtensible f;
  MemZero(&f, sizeof f);
  const uint32_t bits = (validBits + 7) & ~7u;
  f.wFormatTag = kWaveFormatExtensible;
  f.nChannels = static_cast<uint16_t>(channels);
  f.nSamplesPerSec = rate;
  f.nBlockAlign = static_cast<uint16_t>(bits * channels / 8);
  f.nAvgBytesPerSec = f.nBlockAlign * rate;
  f.wBitsPerSample = static_cast<uint16_t>(bits);
  f.cbSize = kExtensibleCbSize;
  f.wValidBitsPerSample = static_cast<uint16_t>(bits);
  f.dwChannelMask = ChannelMaskFor(channels);
  f.SubFormat = kSubtypePcm;
  return f;
}

uint32_t BytesOfMilliseconds(const WaveFormatExtensible& f, uint32_t ms) {
  uint64_t frames = (static_cast<uint64_t>(ms) * f.nSamplesPerSec + 500) / 1000;
  if (ms > 0 && frames < 1) frames = 1;
  return static_cast<uint32_t>(frames * f.nBlockAlign);
}

bool IsUsablePcm(const WaveFormatExtensible& f) {
  if (f.wFormatTag != kWaveFormatExtensible || !GuidEqual(f.SubFormat, kSubtypePcm)) return false;
  if (f.nSamplesPerSec < kBuiltInRange.minRate || f.nSamplesPerSec > kBuiltInRange.maxRate) return false;
  if (f.wBitsPerSample < 8 || f.wBitsPerSample > 32) return false;
  if (f.nChannels < 1 || f.nChannels > kMaxChannels) return false;
  // The frame stride must be what the samples take, or reading a frame would
  // run past the block the caller handed over.
  const uint32_t bytesPerSample = (f.wBitsPerSample + 7u) / 8u;
  if (f.nBlockAlign != bytesPerSample * f.nChannels) return false;
  // Positions are scaled by the byte rates: they must be what the format says.
  if (static_cast<uint64_t>(f.nSamplesPerSec) * f.nBlockAlign != f.nAvgBytesPerSec) return false;
  return true;
}

void MemZero(void* p, size_t n) { MemFill(p, 0, n); }

void MemFill(void* p, uint8_t v, size_t n) {
  uint8_t* q = static_cast<uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) q[i] = v;
}

void MemCopy(void* dst, const void* src, size_t n) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (size_t i = 0; i < n; ++i) d[i] = s[i];
}

}  // namespace velmora::driver

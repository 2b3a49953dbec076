#include "repeater/core/stream_format.h"

#include <cstring>

#include "repeater/core/error_report.h"

namespace velmora::repeater {

WaveFormatExtensible BuildStreamFormat(uint32_t rate, uint32_t bits, uint32_t channels, uint32_t mask) {
  WaveFormatExtensible f;
  std::memset(&f, 0, sizeof f);
  const uint32_t container = ((bits + 7) / 8) * 8;
  f.nChannels = static_cast<uint16_t>(channels);
  f.wBitsPerSample = static_cast<uint16_t>(container);
  f.nBlockAlign = static_cast<uint16_t>(container / 8 * channels);
  f.nSamplesPerSec = rate;
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  f.wValidBitsPerSample = static_cast<uint16_t>(bits);
  f.dwChannelMask = mask;
  f.SubFormat = kSubtypePcm;
  const bool extensible = container > 16 || channels > 2 || mask != DefaultChannelMask(channels);
  f.wFormatTag = extensible ? WAVE_FORMAT_EXTENSIBLE : WAVE_FORMAT_PCM;
  f.cbSize = extensible ? 22 : 0;
  return f;
}

bool ComputePartSize(uint32_t totalMs, uint32_t parts, const WaveFormatExtensible& fmt, uint32_t& partSize,
                     std::string& error) {
  const uint32_t align = fmt.nBlockAlign;
  const uint64_t product = static_cast<uint64_t>(totalMs) * fmt.nAvgBytesPerSec;
  if (product > 0xFFFFFFFFull) {
    error = "Buffer too large.\nDecrease buffer length, sampling rate or number of channels";
    return false;
  }
  uint32_t s = parts ? (static_cast<uint32_t>(product) / parts) / 1000 : 0;
  if (align == 0 || s < align) {
    error = "Buffer size too small.\nIncrease buffer length or decrease number of buffers";
    return false;
  }
  s = (s + align - 1) / align * align;
  partSize = s;
  return true;
}

uint32_t PollPeriodMs(uint32_t totalMs, uint32_t parts) {
  uint32_t p = parts ? (totalMs / parts) / 2 : 1;
  return p < 1 ? 1 : (p > 10 ? 10 : p);
}

uint32_t MeterIntervalMs(uint32_t totalMs, uint32_t parts) {
  uint32_t p = parts ? totalMs / parts : 50;
  return p < 50 ? 50 : (p > 200 ? 200 : p);
}

void ChannelLevels(const uint8_t* data, uint32_t bytes, const WaveFormatExtensible& fmt,
                   uint32_t levels[kMaxChannels]) {
  const uint32_t channels = fmt.nChannels;
  const uint32_t width = fmt.wBitsPerSample;
  const uint32_t align = fmt.nBlockAlign;
  for (int c = 0; c < kMaxChannels; ++c) levels[c] = 0;
  if (align == 0 || channels == 0 || (width != 8 && width != 16 && width != 24 && width != 32)) return;
  const uint32_t frames = bytes / align;
  if (frames == 0) return;
  const uint32_t bps = width / 8;
  const uint32_t n = channels < kMaxChannels ? channels : kMaxChannels;
  for (uint32_t c = 0; c < n; ++c) {
    uint64_t sum = 0;
    const uint8_t* p = data + c * bps;
    for (uint32_t f = 0; f < frames; ++f, p += align) {
      uint32_t u;
      switch (width) {
        case 8: u = static_cast<uint32_t>(p[0] ^ 0x80u) << 24; break;
        case 16: u = (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8) << 16; break;
        case 24:
          u = (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16)
              << 8;
          break;
        default:
          u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
              static_cast<uint32_t>(p[3]) << 24;
          break;
      }
      const int64_t v = static_cast<int32_t>(u);
      sum += static_cast<uint64_t>(v < 0 ? -v : v);
    }
    levels[c] = static_cast<uint32_t>(sum / frames);
  }
}

uint32_t LevelMeterPercent(uint32_t level) {
  const uint32_t v = level / 10737418u;
  return v > 100 ? 100 : v;
}

}  // namespace velmora::repeater

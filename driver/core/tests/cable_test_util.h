// Small helpers for the driver core tests: formats and sample packing.
#pragma once

#include <cstdint>
#include <vector>

#include "driver/core/wave_format.h"

namespace velmora::driver::test {

inline WaveFormatExtensible Fmt(uint32_t rate, uint32_t bits, uint32_t channels) {
  return MakeCableFormat(rate, bits, channels);
}

// Little-endian samples of `bytes` bytes each (1-byte samples unsigned, given
// here as signed values around 0 and stored +128).
inline std::vector<uint8_t> Pack(const std::vector<int32_t>& samples, uint32_t bytes) {
  std::vector<uint8_t> out;
  for (int32_t s : samples) {
    if (bytes == 1) {
      out.push_back(static_cast<uint8_t>(s + 128));
      continue;
    }
    for (uint32_t b = 0; b < bytes; ++b) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(s) >> (8 * b)));
  }
  return out;
}

inline std::vector<int32_t> Unpack(const std::vector<uint8_t>& data, uint32_t bytes) {
  std::vector<int32_t> out;
  for (size_t i = 0; i + bytes <= data.size(); i += bytes) {
    if (bytes == 1) {
      out.push_back(static_cast<int32_t>(data[i]) - 128);
      continue;
    }
    uint32_t v = 0;
    for (uint32_t b = 0; b < bytes; ++b) v |= static_cast<uint32_t>(data[i + b]) << (8 * b);
    const uint32_t shift = 32 - 8 * bytes;
    out.push_back(static_cast<int32_t>(v << shift) >> shift);
  }
  return out;
}

}  // namespace velmora::driver::test

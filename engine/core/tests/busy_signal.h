// The benchmarks' signal: a 440 Hz tone under a 3 Hz envelope with noise,
// one second of 16-bit mono samples at 44.1 kHz (the same every time).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace velmora::engine::bench {

inline std::vector<int16_t> BusySecondSamples() {
  std::vector<int16_t> out(44100);
  uint32_t noise = 12345;
  for (int i = 0; i < 44100; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const double env = 0.5 + 0.5 * std::sin(2 * M_PI * 3.0 * i / 44100.0);
    const double x = env * (0.5 * std::sin(2 * M_PI * 440.0 * i / 44100.0) +
                            0.2 * (static_cast<int32_t>(noise >> 16) - 32768) / 32768.0);
    out[i] = static_cast<int16_t>(std::lround(x * 32767.0));
  }
  return out;
}

}  // namespace velmora::engine::bench

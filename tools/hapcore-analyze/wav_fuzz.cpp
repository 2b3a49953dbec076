// Fuzz target: the WAV reader of hapcore-analyze must refuse or accept any
// byte string without reading outside it, and what it accepts must lie inside.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/hapcore-analyze/wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::analyze::WavData wav;
  std::string error;
  if (velmora::analyze::ParseWav(data, size, wav, error)) {
    if (wav.samples < data || wav.samples + 2 * wav.sampleCount > data + size) std::abort();
    volatile uint32_t sum = 0;
    for (size_t i = 0; i < 2 * wav.sampleCount; ++i) sum = sum + wav.samples[i];
  } else if (error.empty() || error.find('\n') != std::string::npos) {
    std::abort();
  }
  return 0;
}

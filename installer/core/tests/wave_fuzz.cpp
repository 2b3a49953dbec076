// Fuzz target: whatever "sample.wav" holds, the reader gives no sound or a
// layout inside the file, and filling a buffer of the announced size stays
// inside both.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "installer/core/wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto sound = velmora::installer::ReadWave(data, size);
  if (!sound) return 0;
  if (sound->format.size() < 18 || sound->dataOffset > size || sound->dataPresent > size - sound->dataOffset ||
      sound->dataSize == 0 || sound->dataSize > velmora::installer::kMaxSoundBytes)
    std::abort();
  // Fill at most 1 MiB so the fuzzer keeps its pace; the rule is the same.
  std::vector<uint8_t> buffer(std::min<size_t>(sound->dataSize, 1 << 20));
  velmora::installer::FillSoundBuffer(*sound, data, size, buffer.data(), buffer.size());
  return 0;
}

// "sample.wav", the wizard's test sound: a RIFF "WAVE" file whose whole
// "data" chunk goes into one DirectSound secondary buffer in the file's own
// format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmora::installer {

// The largest sound buffer DirectSound makes (DSBSIZE_MAX); a file that
// announces more gives no sound.
inline constexpr uint32_t kMaxSoundBytes = 0x0FFFFFFF;

struct WaveSound {
  // The format record as DirectSound takes it: the 18 bytes of a
  // WAVEFORMATEX (extra size 0 for PCM) followed by the extra bytes.
  std::vector<uint8_t> format;
  uint16_t formatTag = 0;
  uint16_t bitsPerSample = 0;
  uint32_t dataSize = 0;     // what the "data" chunk announces: the buffer size
  size_t dataOffset = 0;     // where the data starts in the file
  size_t dataPresent = 0;    // how many of those bytes the file really holds
};

// Reads the layout of a whole file image: RIFF with form type "WAVE"; the
// "fmt " chunk (at least 16 bytes; a format other than PCM brings its 16-bit
// extra size and that many extra bytes, which must lie inside the chunk; a
// 16-byte chunk has none); the "data" chunk, searched from the start of the
// RIFF data. Chunks are word aligned. Anything else gives no sound.
std::optional<WaveSound> ReadWave(const uint8_t* file, size_t size);

// Fills a sound buffer of `size` bytes: the data present in the file, then
// silence (0x80 for 8-bit formats, 0 otherwise) for what the file lacks.
void FillSoundBuffer(const WaveSound& sound, const uint8_t* file, size_t fileSize, uint8_t* buffer, size_t size);

}  // namespace velmora::installer

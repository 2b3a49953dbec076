#include "installer/core/wave_file.h"

#include <algorithm>
#include <cstring>

namespace velmora::installer {
namespace {

uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
bool Is(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

struct Chunk {
  uint64_t offset;  // of its data
  uint32_t size;    // as announced
};

// Walks the chunks of [begin, end) for `id`, as the multimedia file reader
// descends into a RIFF form.
std::optional<Chunk> FindChunk(const uint8_t* file, uint64_t begin, uint64_t end, const char* id) {
  uint64_t at = begin;
  while (at + 8 <= end) {
    const uint32_t size = U32(file + at + 4);
    if (Is(file + at, id)) return Chunk{at + 8, size};
    at += 8 + static_cast<uint64_t>(size) + (size & 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<WaveSound> ReadWave(const uint8_t* file, size_t size) {
  if (file == nullptr || size < 12 || !Is(file, "RIFF") || !Is(file + 8, "WAVE")) return std::nullopt;
  const uint64_t riffEnd = std::min<uint64_t>(size, 8 + static_cast<uint64_t>(U32(file + 4)));
  const auto fmt = FindChunk(file, 12, riffEnd, "fmt ");
  if (!fmt || fmt->size < 16 || fmt->offset + 16 > size) return std::nullopt;
  const uint8_t* f = file + fmt->offset;
  WaveSound sound;
  sound.formatTag = U16(f);
  sound.bitsPerSample = U16(f + 14);
  uint16_t extra = 0;
  if (sound.formatTag != 1 && fmt->size >= 18) {
    if (fmt->offset + 18 > size) return std::nullopt;
    extra = U16(f + 16);
    if (18u + extra > fmt->size || fmt->offset + 18 + extra > size) return std::nullopt;
  }
  sound.format.assign(f, f + 16);
  sound.format.push_back(static_cast<uint8_t>(extra & 0xFF));
  sound.format.push_back(static_cast<uint8_t>(extra >> 8));
  sound.format.insert(sound.format.end(), f + 18, f + 18 + extra);

  const auto data = FindChunk(file, 12, riffEnd, "data");
  if (!data || data->size == 0 || data->size > kMaxSoundBytes) return std::nullopt;
  sound.dataSize = data->size;
  sound.dataOffset = static_cast<size_t>(std::min<uint64_t>(data->offset, size));
  sound.dataPresent = static_cast<size_t>(std::min<uint64_t>(data->size, size - sound.dataOffset));
  return sound;
}

void FillSoundBuffer(const WaveSound& sound, const uint8_t* file, size_t fileSize, uint8_t* buffer, size_t size) {
  size_t present = 0;
  if (sound.dataOffset <= fileSize) present = std::min({sound.dataPresent, size, fileSize - sound.dataOffset});
  if (present > 0) std::memcpy(buffer, file + sound.dataOffset, present);
  std::memset(buffer + present, sound.bitsPerSample == 8 ? 0x80 : 0, size - present);
}

}  // namespace velmora::installer

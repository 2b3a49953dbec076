#include "tools/hapcore-analyze/wav_reader.h"

#include <cstring>

namespace velmora::analyze {
namespace {

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

bool Fail(std::string& error, const char* why) {
  error = why;
  return false;
}

}  // namespace

bool ParseWav(const uint8_t* bytes, size_t size, WavData& out, std::string& error) {
  out = WavData{};
  if (bytes == nullptr || size < 12) return Fail(error, "truncated RIFF header");
  if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
    return Fail(error, "not a RIFF WAVE file");
  bool haveFormat = false;
  size_t pos = 12;
  while (true) {
    if (size - pos < 8) {
      return Fail(error, haveFormat ? "no data chunk" : "no fmt chunk");
    }
    const uint8_t* id = bytes + pos;
    const uint32_t length = U32(bytes + pos + 4);
    pos += 8;
    const size_t left = size - pos;
    if (std::memcmp(id, "fmt ", 4) == 0) {
      if (length < 16 || left < 16) return Fail(error, "truncated fmt chunk");
      const uint8_t* f = bytes + pos;
      const uint16_t tag = U16(f), channels = U16(f + 2), blockAlign = U16(f + 12),
                     bits = U16(f + 14);
      const uint32_t rate = U32(f + 4), avg = U32(f + 8);
      if (tag != 1) return Fail(error, "not PCM (format tag must be 1)");
      if (bits != 16) return Fail(error, "not 16-bit PCM");
      if (channels != 1) return Fail(error, "not mono");
      if (rate != 44100) return Fail(error, "sample rate is not 44100 Hz");
      if (blockAlign != 2 || avg != 88200) return Fail(error, "inconsistent fmt chunk");
      haveFormat = true;
    } else if (std::memcmp(id, "data", 4) == 0) {
      if (!haveFormat) return Fail(error, "data chunk before fmt chunk");
      const size_t n = length < left ? length : left;
      out.samples = bytes + pos;
      out.sampleCount = n / 2;
      return true;
    }
    // Skip the chunk and its pad byte; a chunk running past the end means
    // the header we still need is missing.
    const uint64_t skip = static_cast<uint64_t>(length) + (length & 1u);
    if (skip > left) return Fail(error, haveFormat ? "no data chunk" : "truncated chunk");
    pos += static_cast<size_t>(skip);
  }
}

}  // namespace velmora::analyze

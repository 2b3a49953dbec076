// Reads the one kind of WAV file the offline analyzer accepts: RIFF/WAVE,
// PCM (format tag 1), 16-bit, mono, 44100 Hz -- the format the engine
// captures. Anything else is refused with a one-line reason.
#ifndef VELMORA_TOOLS_HAPCORE_ANALYZE_WAV_READER_H
#define VELMORA_TOOLS_HAPCORE_ANALYZE_WAV_READER_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora::analyze {

struct WavData {
  // Little-endian 16-bit samples inside the parsed bytes.
  const uint8_t* samples = nullptr;
  size_t sampleCount = 0;
};

// Parses a whole file image. Chunks other than "fmt " and "data" are skipped
// (with their pad byte). A data chunk that claims more bytes than the file
// holds gives the whole samples that are present. Returns false and sets
// error (no newline) for anything that is not the engine's format or whose
// header is cut short.
bool ParseWav(const uint8_t* bytes, size_t size, WavData& out, std::string& error);

}  // namespace velmora::analyze

#endif

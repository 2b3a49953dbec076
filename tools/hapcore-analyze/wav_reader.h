// Reads the one kind of WAV file the offline analyzer accepts: RIFF/WAVE,
// PCM (format tag 1), 16-bit, mono, 44100 Hz -- the format the engine
// captures. Anything else is refused with a one-line reason.
//
// The file is read as a stream, block by block, so memory does not grow
// with its length: the header is taken apart as it arrives and the samples
// are handed on in pieces. Reading is bounded: at most kMaxSkippedBytes of
// other chunks before the samples, and the data chunk's own 32-bit length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace velmora::analyze {

// Where the file's bytes come from (a file, memory, a test's flaky source).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to n bytes into dst; got = 0 means the end. False with a reason
  // (no newline) when the read failed.
  virtual bool Read(uint8_t* dst, size_t n, size_t& got, std::string& error) = 0;
};

// An open C stream; read errors carry the system's reason (a directory,
// an unreadable device).
class FileSource : public ByteSource {
 public:
  explicit FileSource(std::FILE* f) : f_(f) {}
  bool Read(uint8_t* dst, size_t n, size_t& got, std::string& error) override;

 private:
  std::FILE* f_;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  bool Read(uint8_t* dst, size_t n, size_t& got, std::string& error) override;

 private:
  const uint8_t* bytes_;
  size_t size_;
  size_t pos_ = 0;
};

class WavStream {
 public:
  // Other chunks (lists, cue points, pictures) before the samples are read
  // past; more than this of them is not a recording the engine made.
  static constexpr uint64_t kMaxSkippedBytes = 64u << 20;

  explicit WavStream(ByteSource& source) : source_(source) {}

  // Reads the header up to the first sample. False with a one-line reason
  // for anything that is not the engine's format, a header cut short, or a
  // read error.
  bool Open(std::string& error);

  // Reads up to maxBytes of sample bytes (a data chunk that claims more than
  // the file holds ends where the file ends). got = 0 at the end of the
  // samples. False with the reason when the read failed.
  bool ReadSamples(uint8_t* dst, size_t maxBytes, size_t& got, std::string& error);

  // The last failure was the source's (a read error), not the file's content.
  bool ReadFailed() const { return readFailed_; }

  // Bytes before the first sample, and what the data chunk claims.
  uint64_t DataOffset() const { return offset_; }
  uint32_t DeclaredDataBytes() const { return declared_; }

 private:
  // Fills dst with exactly n bytes; got < n only at the end of the file.
  bool ReadFully(uint8_t* dst, size_t n, size_t& got, std::string& error);

  ByteSource& source_;
  uint64_t offset_ = 0;
  uint32_t declared_ = 0;
  uint64_t left_ = 0;  // sample bytes still to come, as the chunk claims
  bool open_ = false;
  bool readFailed_ = false;
};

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

#include "tools/hapcore-analyze/wav_reader.h"

#include <cerrno>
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

// Why a chunk's header or body ended early.
const char* CutShort(bool haveFormat) { return haveFormat ? "no data chunk" : "truncated chunk"; }

}  // namespace

bool FileSource::Read(uint8_t* dst, size_t n, size_t& got, std::string& error) {
  got = std::fread(dst, 1, n, f_);
  if (got == 0 && std::ferror(f_)) {
    const int e = errno;
    error = e != 0 ? std::strerror(e) : "read error";
    return false;
  }
  return true;
}

bool MemorySource::Read(uint8_t* dst, size_t n, size_t& got, std::string&) {
  got = n < size_ - pos_ ? n : size_ - pos_;
  if (got > 0) std::memcpy(dst, bytes_ + pos_, got);
  pos_ += got;
  return true;
}

bool WavStream::ReadFully(uint8_t* dst, size_t n, size_t& got, std::string& error) {
  got = 0;
  while (got < n) {
    size_t part = 0;
    if (!source_.Read(dst + got, n - got, part, error)) {
      readFailed_ = true;
      return false;
    }
    if (part == 0) break;
    got += part;
  }
  offset_ += got;
  return true;
}

bool WavStream::Open(std::string& error) {
  open_ = false;
  uint8_t head[16];
  size_t got = 0;
  if (!ReadFully(head, 12, got, error)) return false;
  if (got < 12) return Fail(error, "truncated RIFF header");
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    return Fail(error, "not a RIFF WAVE file");
  bool haveFormat = false;
  uint64_t skipped = 0;
  while (true) {
    if (!ReadFully(head, 8, got, error)) return false;
    if (got < 8) return Fail(error, haveFormat ? "no data chunk" : "no fmt chunk");
    uint8_t id[4];
    std::memcpy(id, head, 4);
    const uint32_t length = U32(head + 4);
    if (std::memcmp(id, "fmt ", 4) == 0) {
      if (length < 16) return Fail(error, "truncated fmt chunk");
      if (!ReadFully(head, 16, got, error)) return false;
      if (got < 16) return Fail(error, "truncated fmt chunk");
      const uint16_t tag = U16(head), channels = U16(head + 2), blockAlign = U16(head + 12),
                     bits = U16(head + 14);
      const uint32_t rate = U32(head + 4), avg = U32(head + 8);
      if (tag != 1) return Fail(error, "not PCM (format tag must be 1)");
      if (bits != 16) return Fail(error, "not 16-bit PCM");
      if (channels != 1) return Fail(error, "not mono");
      if (rate != 44100) return Fail(error, "sample rate is not 44100 Hz");
      if (blockAlign != 2 || avg != 88200) return Fail(error, "inconsistent fmt chunk");
      haveFormat = true;
      // The rest of a longer fmt chunk is skipped below like any chunk.
    } else if (std::memcmp(id, "data", 4) == 0) {
      if (!haveFormat) return Fail(error, "data chunk before fmt chunk");
      declared_ = length;
      left_ = length;
      open_ = true;
      return true;
    }
    const bool fmt = std::memcmp(id, "fmt ", 4) == 0;
    uint64_t skip = static_cast<uint64_t>(length) + (length & 1u) - (fmt ? 16u : 0u);
    // Chunk headers count too: an endless run of empty chunks (a pipe of
    // zeros after a header) must end as well.
    skipped += 8 + skip;
    if (skipped > kMaxSkippedBytes)
      return Fail(error, "more than 64 MiB of other chunks before the samples");
    // Chunks we do not use are read past in blocks; a chunk running past the
    // end means the header we still need is missing.
    uint8_t scratch[4096];
    while (skip > 0) {
      const size_t n = skip < sizeof scratch ? static_cast<size_t>(skip) : sizeof scratch;
      if (!ReadFully(scratch, n, got, error)) return false;
      if (got < n) return Fail(error, CutShort(haveFormat));
      skip -= n;
    }
  }
}

bool WavStream::ReadSamples(uint8_t* dst, size_t maxBytes, size_t& got, std::string& error) {
  got = 0;
  if (!open_) return true;
  const size_t n = maxBytes < left_ ? maxBytes : static_cast<size_t>(left_);
  if (!ReadFully(dst, n, got, error)) return false;
  left_ -= got;
  if (got < n) left_ = 0;  // the file ended inside the data chunk
  return true;
}

bool ParseWav(const uint8_t* bytes, size_t size, WavData& out, std::string& error) {
  out = WavData{};
  if (bytes == nullptr) size = 0;
  MemorySource source(bytes, size);
  WavStream wav(source);
  if (!wav.Open(error)) return false;
  const size_t pos = static_cast<size_t>(wav.DataOffset());
  const size_t left = size - pos;
  const size_t n = wav.DeclaredDataBytes() < left ? wav.DeclaredDataBytes() : left;
  out.samples = bytes + pos;
  out.sampleCount = n / 2;
  return true;
}

}  // namespace velmora::analyze

// Fuzz target: the WAV reading of hapcore-analyze, from the parser to the
// file reading. The first three bytes steer a source that hands the file out
// in pieces of a chosen size and may fail at a chosen byte; the rest is the
// file. Whatever the bytes and the pieces:
//  - the parser refuses or accepts without reading outside the image, and
//    what it accepts lies inside;
//  - reading as a stream gives exactly what the parser gives;
//  - the whole run ends with code 0, or 2 and one line on its error stream.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/hapcore-analyze/analyze.h"
#include "tools/hapcore-analyze/wav_reader.h"

namespace {

using namespace velmora::analyze;

class PieceSource : public ByteSource {
 public:
  PieceSource(const uint8_t* bytes, size_t size, size_t piece, size_t failAt)
      : bytes_(bytes), size_(size), piece_(piece), failAt_(failAt) {}
  bool Read(uint8_t* dst, size_t n, size_t& got, std::string& error) override {
    got = 0;
    if (pos_ >= failAt_) {
      error = "simulated read error";
      return false;
    }
    size_t m = n < piece_ ? n : piece_;
    if (m > size_ - pos_) m = size_ - pos_;
    if (m > failAt_ - pos_) m = failAt_ - pos_;
    if (m > 0) std::memcpy(dst, bytes_ + pos_, m);
    pos_ += m;
    got = m;
    return true;
  }

 private:
  const uint8_t* bytes_;
  size_t size_, piece_, failAt_, pos_ = 0;
};

bool OneLine(const std::string& s) { return !s.empty() && s.find('\n') == s.size() - 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t piece = 1 + data[0] % 97;
  const bool fail = (data[1] & 0x80) != 0;
  const bool withHeader = (data[1] & 0x40) != 0;
  const unsigned failPoint = data[1] & 0x3F;
  const long chunk = 1 + data[2] % 300;
  // With bit 6 the rest follows a valid RIFF and fmt header, so that even
  // unguided inputs reach the chunks after it and the samples.
  static const uint8_t kHeader[] = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0, 0, 'W', 'A', 'V', 'E',
                                    'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                                    0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0};
  std::vector<uint8_t> image;
  if (withHeader) image.assign(kHeader, kHeader + sizeof kHeader);
  image.insert(image.end(), data + 3, data + size);
  data = image.data();
  size = image.size();
  const size_t failAt = fail ? failPoint * size / 63 : SIZE_MAX;

  WavData wav;
  std::string error;
  const bool parsed = ParseWav(data, size, wav, error);
  if (parsed) {
    if (wav.samples < data || wav.samples + 2 * wav.sampleCount > data + size) std::abort();
  } else if (!OneLine(error + "\n")) {
    std::abort();
  }

  // The same bytes as a stream.
  PieceSource source(data, size, piece, failAt);
  WavStream stream(source);
  std::string streamError;
  std::vector<uint8_t> got;
  bool ok = stream.Open(streamError);
  if (ok) {
    uint8_t block[256];
    size_t n = 0;
    while ((ok = stream.ReadSamples(block, 1 + piece % sizeof block, n, streamError)) && n > 0)
      got.insert(got.end(), block, block + n);
  }
  if (!ok && !OneLine(streamError + "\n")) std::abort();
  if (!stream.ReadFailed()) {
    // The read error (if any) lay beyond what was needed: stream and parser
    // agree on the verdict and the samples.
    if (ok != parsed) std::abort();
    if (!ok && streamError != error) std::abort();
    // No samples (an empty data chunk): got.data() may be null, and memcmp
    // must not be handed a null pointer even for no bytes.
    if (ok && (got.size() / 2 != wav.sampleCount ||
               (wav.sampleCount > 0 && std::memcmp(got.data(), wav.samples, 2 * wav.sampleCount) != 0)))
      std::abort();
  } else if (ok) {
    std::abort();
  }

  // The whole run over the stream.
  static std::FILE* sink = std::fopen("/dev/null", "w");
  char* errText = nullptr;
  size_t errLength = 0;
  std::FILE* err = open_memstream(&errText, &errLength);
  Options o;
  o.file = "fuzz.wav";
  o.chunk = chunk;
  PieceSource again(data, size, piece, failAt);
  const int code = Run(o, again, sink, err);
  std::fclose(err);
  const std::string errLine(errText, errLength);
  std::free(errText);
  if (code == 0 ? !errLine.empty() : (code != 2 || !OneLine(errLine))) std::abort();
  return 0;
}

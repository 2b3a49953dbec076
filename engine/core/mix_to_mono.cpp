#include "engine/core/mix_to_mono.h"

#include <cmath>
#include <cstring>

namespace velmora::engine {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "samples are handed on as little-endian words");

int32_t FloatToSample32(double x) {
  if (!(x == x)) return 0;
  const double v = x * 2147483648.0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return static_cast<int32_t>(-2147483647 - 1);
  return static_cast<int32_t>(v);
}

bool MixToMono::SetUp(const MixFormat& f) {
  valid_ = false;
  format_ = f;
  if (f.channels < 1 || f.channels > driver::kMaxChannels) return false;
  if (f.validBits > f.containerBits) return false;
  driver::WaveFormatExtensible source;
  if (f.sample == MixFormat::Sample::kFloat) {
    if (f.containerBits != 32 && f.containerBits != 64) return false;
    if (f.blockAlign != f.containerBits / 8 * f.channels) return false;
    source = driver::MakeCableFormat(f.rate, 32, f.channels);
  } else {
    if (f.containerBits != 8 && f.containerBits != 16 && f.containerBits != 24 && f.containerBits != 32)
      return false;
    source = driver::MakeCableFormat(f.rate, f.containerBits, f.channels);
    if (f.blockAlign != source.nBlockAlign) return false;
  }
  converter_.Clear();
  if (!converter_.SetUp(source, driver::MakeCableFormat(kOutRate, 16, 1))) return false;
  std::memset(silence_, 0, sizeof silence_);
  valid_ = true;
  return true;
}

void MixToMono::Convert(const uint8_t* bytes, size_t byteCount, SampleSink& sink) {
  if (!valid_ || bytes == nullptr) return;
  const size_t frameBytes = format_.blockAlign;
  size_t frames = byteCount / frameBytes;
  const bool isFloat = format_.sample == MixFormat::Sample::kFloat;
  while (frames > 0) {
    const uint32_t n = frames < kPassFrames ? static_cast<uint32_t>(frames) : kPassFrames;
    if (isFloat) {
      const uint32_t count = n * format_.channels;
      for (uint32_t i = 0; i < count; ++i) {
        double x;
        if (format_.containerBits == 32) {
          float v;
          std::memcpy(&v, bytes + 4 * i, 4);
          x = v;
        } else {
          std::memcpy(&x, bytes + 8 * i, 8);
        }
        const int32_t s = FloatToSample32(x);
        std::memcpy(integers_ + 4 * i, &s, 4);
      }
      Run(integers_, count * 4, sink);
    } else {
      Run(bytes, static_cast<uint32_t>(n * frameBytes), sink);
    }
    bytes += n * frameBytes;
    frames -= n;
  }
}

void MixToMono::ConvertSilence(uint32_t frames, SampleSink& sink) {
  if (!valid_) return;
  // Silence is zero in every integer container except the unsigned 8-bit one.
  const bool unsigned8 = format_.sample == MixFormat::Sample::kInteger && format_.containerBits == 8;
  const uint32_t frameBytes = format_.sample == MixFormat::Sample::kFloat ? 4u * format_.channels
                                                                           : format_.blockAlign;
  if (unsigned8) std::memset(silence_, 0x80, kPassFrames * frameBytes);
  while (frames > 0) {
    const uint32_t n = frames < kPassFrames ? frames : kPassFrames;
    Run(silence_, n * frameBytes, sink);
    frames -= n;
  }
  if (unsigned8) std::memset(silence_, 0, kPassFrames * frameBytes);
}

void MixToMono::Run(const uint8_t* src, uint32_t srcBytes, SampleSink& sink) {
  while (srcBytes > 0) {
    uint32_t used = 0, produced = 0;
    converter_.Convert(src, srcBytes, reinterpret_cast<uint8_t*>(out_), sizeof out_, nullptr, &used, &produced);
    if (produced > 0) sink.Take(out_, produced / 2);
    src += used;
    srcBytes -= used;
    if (used == 0 && produced == 0) break;  // only a partial frame is left
  }
}

}  // namespace velmora::engine

// MixToMono: any mix format a playback endpoint reports (integer or float
// samples, 1 to 8 channels, any rate the driver core's converter takes) to
// the analysis' 44100 Hz 16-bit mono. Float samples are first turned into
// 32-bit integers (held to the sample range); rate and channels are then the
// driver core's FormatConverter's job, so the house has one converter.
// Fixed buffers only: nothing is allocated per packet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/core/format_converter.h"
#include "engine/core/playback_seams.h"

namespace velmora::engine {

// Receives converted samples as they complete.
class SampleSink {
 public:
  virtual ~SampleSink() = default;
  virtual void Take(const int16_t* samples, size_t count) = 0;
};

// A float sample (-1..1 full scale) as a 32-bit integer sample, held to the
// range; not a number is silence.
int32_t FloatToSample32(double x);

class MixToMono {
 public:
  static constexpr uint32_t kOutRate = 44100;
  static constexpr uint32_t kPassFrames = 1024;  // source frames per pass
  static constexpr uint32_t kOutSamples = 4096;  // converted samples per hand-over

  // False (and Valid() false) for a format that cannot be read: float other
  // than 32 or 64 bits, integer containers other than 8, 16, 24 or 32 bits,
  // valid bits above the container, no channels or more than 8, a block
  // align that is not the frame, a rate outside what the converter takes.
  bool SetUp(const MixFormat& format);
  bool Valid() const { return valid_; }
  const MixFormat& format() const { return format_; }

  // Converts whole frames of bytes (a partial trailing frame is ignored);
  // the interpolation state carries over to the next call.
  void Convert(const uint8_t* bytes, size_t byteCount, SampleSink& sink);
  // frames of silence in the mix format (a packet marked silent).
  void ConvertSilence(uint32_t frames, SampleSink& sink);

 private:
  void Run(const uint8_t* src, uint32_t srcBytes, SampleSink& sink);

  MixFormat format_{};
  bool valid_ = false;
  driver::FormatConverter converter_{};
  uint8_t integers_[kPassFrames * 8 * 4];  // float frames as 32-bit integers
  uint8_t silence_[kPassFrames * 8 * 8];   // the widest frame, zeroed
  int16_t out_[kOutSamples];
};

}  // namespace velmora::engine

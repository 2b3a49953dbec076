// echo_probe.h: does an output device play back into the loopback we record?
//
// Names cannot tell: a platform's default device, or a device that stands
// for "the default sink", may be the loopback under another name. So before
// any recorded sound is sent to a newly opened output, a short, faint noise
// is played on it (about -50 dBFS for 46 ms, a fixed pseudo-random sign
// sequence) and the capture is searched for it: it comes back only when the
// output feeds the loopback. The search is a normalised cross-correlation
// over every lag of the listening window, so it is independent of the
// level and of the delay of the loop.
//
// Loud sound recorded meanwhile can hide the probe; then the verdict is
// kTooLoud and the caller probes again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::mmerepeater {

class EchoProbe {
 public:
  static constexpr size_t kProbeFrames = 2048;   // 46 ms at 44100 Hz
  static constexpr int16_t kLevel = 100;         // about -50 dBFS: not heard
  // A loop adds tens of ms (two device buffers and the loopback's own
  // period); listening this long after the probe starts covers several
  // times that.
  static constexpr uint32_t kListenMs = 600;
  // Recorded sound kept: a capture device may hand over sound recorded
  // before the probe went out all at once (it ran while the output was
  // being opened), so what follows the probe can come well after.
  static constexpr uint32_t kKeepMs = 2000;
  // Correlation of the probe with what was recorded at the best lag: an
  // echo gives near 1, unrelated sound about 1 / sqrt(kProbeFrames) = 0.02.
  static constexpr double kEchoCorrelation = 0.5;
  // Recorded sound this much louder (rms) than the probe could hide it.
  static constexpr double kMaskingRatio = 20.0;

  enum class Verdict { kListening, kEcho, kClear, kTooLoud };

  EchoProbe(uint32_t sampleRate, uint32_t channels);

  // Starts over: the next output frames are the probe again.
  void Reset();
  // The next `frames` interleaved frames to play: the probe, then silence.
  void FillOutput(int16_t* interleaved, size_t frames);
  // Recorded frames; only those after the probe started playing count.
  void OnCaptured(const int16_t* interleaved, size_t frames);
  // Listening ends once kListenMs passed since the probe began to play
  // (`elapsedMs`) or kKeepMs of sound were recorded.
  Verdict Decide(uint32_t elapsedMs);
  // The best correlation found by the last decision (for the window).
  double BestCorrelation() const { return best_; }

 private:
  uint32_t channels_;
  size_t keepFrames_;
  std::vector<int16_t> probe_;
  std::vector<float> heard_;
  size_t played_ = 0;
  double best_ = 0.0;
};

}  // namespace velmora::mmerepeater

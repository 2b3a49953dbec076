// echo_probe.h: does an output device play back into the loopback we record?
//
// Names cannot tell: a platform's default device, or a device that stands
// for "the default sink", may be the loopback under another name. So before
// any recorded sound is sent to a newly opened output, a short, faint noise
// is played on it (about -50 dBFS, a fixed pseudo-random sign sequence of
// 46 ms, twice back to back) and the capture is searched for it: it comes
// back only when the output feeds the loopback. The search is a normalised
// cross-correlation over every lag of what was recorded, so it is
// independent of the level and of the delay of the loop.
//
// The decision waits for recorded sound, not for time: a capture device may
// start recording after the output began (its first frames of the probe are
// then lost, hence the second copy) or hand over its sound late and all at
// once. Only when the capture has delivered the whole probe plus kPathMs of
// loop delay after it is the output called clear; an echo is called as soon
// as it is found.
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
  static constexpr size_t kRepeats = 2;          // copies played back to back
  static constexpr int16_t kLevel = 100;         // about -50 dBFS: not heard
  // The longest loop delay looked for: two device buffers and the
  // loopback's own period are tens of ms.
  static constexpr uint32_t kPathMs = 250;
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
  // Recorded frames; only those delivered after the probe started playing
  // count.
  void OnCaptured(const int16_t* interleaved, size_t frames);
  // kListening until the probe was found or enough sound was recorded.
  Verdict Decide();
  // The best correlation found so far (for the window).
  double BestCorrelation() const { return best_; }
  // Recorded frames heard since the probe started, and how many a clear
  // verdict needs.
  size_t HeardFrames() const { return heard_.size(); }
  size_t NeededFrames() const { return needFrames_; }

 private:
  uint32_t channels_;
  size_t needFrames_;
  std::vector<int16_t> probe_;
  std::vector<float> heard_;
  size_t played_ = 0;
  size_t searched_ = 0;  // lags below this one were searched
  double best_ = 0.0;
};

}  // namespace velmora::mmerepeater

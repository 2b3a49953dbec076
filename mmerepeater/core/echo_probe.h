// echo_probe.h: does an output device play back into the loopback we record?
//
// Names cannot tell: a platform's default device, or a device that stands
// for "the default sink", may be the loopback under another name. So before
// any recorded sound is sent to a newly opened output, a known pseudo-random
// noise is played on it and the capture is searched for it: it comes back
// only when the output feeds the loopback.
//
// Whatever else plays into the loopback meanwhile (music, speech, noise far
// louder than the probe) must not hide it, so the search is not a level
// test but a matched filter:
//   - the probe is periodic (kPeriodFrames of a fixed +-level sequence,
//     repeated), so every kPeriodFrames of recorded sound holds one whole,
//     circularly shifted copy of it when it comes back, whatever the delay;
//   - each such segment is whitened by its own smoothed spectrum (sound is
//     loud where music and speech are loud, the probe is spread evenly) and
//     correlated with the probe at every circular lag at once (FFT);
//   - the segments add up: an echo grows with their number, unrelated sound
//     only with its square root.
// The peak over all lags is compared with the spread of the other lags
// (the score): kEchoScore or more is an echo. The same figures tell how
// large an echo of kMinLoopGain would have scored (the power): the output is
// clear only once that reaches kClearScore while the score stays low. Until
// one of the two holds the verdict is kListening, for as long as it takes;
// nothing is ever called clear because it could not be told.
//
// The probe's level follows what is recorded: kMinLevel (about -50 dBFS,
// not heard) in quiet, kBelowSound of the recorded level under loud sound,
// chosen after listening for one period before the probe starts and again
// for every further round of kRoundMs.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::mmerepeater {

class EchoProbe {
 public:
  static constexpr size_t kPeriodFrames = 4096;   // 93 ms at 44100 Hz; the FFT size
  static constexpr int16_t kMinLevel = 100;       // about -50 dBFS
  static constexpr int16_t kMaxLevel = 3277;      // -20 dBFS
  static constexpr double kBelowSound = 0.18;     // probe rms 15 dB under the recorded rms
  // The longest loop delay: two device buffers, the loopback's own period
  // and a late capture are tens of ms; what is recorded this long after the
  // probe (or a new level) went out is searched.
  static constexpr uint32_t kPathMs = 300;
  // The weakest loop to be sure of: a loop quieter than -12 dB dies out
  // within a few passes instead of repeating.
  static constexpr double kMinLoopGain = 0.25;
  // Scores are peaks over the robust spread of all 4096 lags: unrelated
  // sound reaches 8 far less than once in a million checks; an echo at the
  // weakest gain whose power is 12 scores under 8 less than once in 30000.
  static constexpr double kEchoScore = 8.0;
  static constexpr double kClearScore = 12.0;
  // A round that decided nothing starts over at a level from what it heard.
  static constexpr uint32_t kRoundMs = 3000;

  enum class Verdict { kListening, kEcho, kClear };

  EchoProbe(uint32_t sampleRate, uint32_t channels);

  // Starts over: listen to the level, then play the probe again.
  void Reset();
  // The next `frames` interleaved frames to play: silence while the level
  // is measured, then the probe for as long as the check runs.
  void FillOutput(int16_t* interleaved, size_t frames);
  // Recorded frames, in the order recorded.
  void OnCaptured(const int16_t* interleaved, size_t frames);
  Verdict Decide() const { return verdict_; }
  // Whether the output kept up: it has played (outputPlayed frames since
  // Reset, by its padding) nearly as much of the probe as has been
  // recorded since the probe first went out. False once the recording ran
  // ahead by more than the path: some of what was searched was recorded
  // while the output stood still, with no probe in it, and a verdict from
  // it would be a guess (silence recorded then even looks clear at once).
  bool KeptUp(uint64_t outputPlayed) const;

  // The probe's amplitude now (0 while the level is measured).
  int16_t Level() const { return playing_ ? level_ : int16_t(0); }
  // The current round's echo score and the score a weakest echo would have.
  double Score() const { return score_; }
  double Power() const { return power_; }
  uint32_t Rounds() const { return rounds_; }

 private:
  void Analyse();
  void NewRound(double rms);

  uint32_t channels_;
  size_t pathFrames_;
  size_t roundFrames_;
  std::vector<int16_t> sequence_;                 // +-1, kPeriodFrames
  std::vector<std::complex<double>> spectrum_;    // its FFT
  std::vector<std::complex<double>> work_;
  std::vector<std::complex<double>> sum_;         // weighted cross-spectrum, summed over segments
  std::vector<double> weight_;
  std::vector<double> lags_;
  std::vector<float> segment_;
  double gainSum_ = 0.0;     // sum of weight * |Q|^2 / N: the mean peak per unit echo amplitude
  double energy_ = 0.0;      // of the round's recorded sound, for the next level
  size_t energyFrames_ = 0;
  bool playing_ = false;     // the probe is going out
  bool levelPending_ = false;  // a new level waits for its first frame out
  size_t skip_ = 0;          // recorded frames still to pass over
  size_t roundHeard_ = 0;
  size_t played_ = 0;
  uint64_t filled_ = 0;           // frames handed out since Reset, silence too
  bool probeOut_ = false;         // the probe's first frame went out
  uint64_t probeOutAt_ = 0;       // at that frame of the output
  uint64_t heardSinceProbe_ = 0;  // frames recorded since then
  int16_t level_ = kMinLevel;
  double score_ = 0.0, power_ = 0.0;
  uint32_t rounds_ = 0;
  Verdict verdict_ = Verdict::kListening;
};

}  // namespace velmora::mmerepeater

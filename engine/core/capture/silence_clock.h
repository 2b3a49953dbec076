// SilenceClock: the time the loopback stream gave no sound for, as frames
// of digital zero for the analysis. A loopback stream delivers nothing while
// nothing plays; the analysis' silence rules (its quiet count, the zero
// report every seventh tick, the one stop report) count analysed time, so
// that time is fed as zeros on the clock instead.
//
// Packets come with some jitter: a gap shorter than the slack is a late
// packet, not silence. Once a gap passed the slack the whole gap is owed,
// and from then on every wake owes the time since the last one, until sound
// arrives again.
#pragma once

#include <cstdint>

namespace velmora::engine {

class SilenceClock {
 public:
  static constexpr uint64_t kSlackUs = 40000;
  // A longer gap (the machine slept, the worker was held up) counts as this
  // much: enough for every silence rule, bounded work on the next wake.
  static constexpr uint64_t kMaxGapUs = 5000000;
  static constexpr uint64_t kRate = 44100;

  // The stream (re)opened at now: nothing is owed yet.
  void Restart(uint64_t nowUs) { AudioArrived(nowUs); }
  // Packets were analysed at now: the analysis is up to date.
  void AudioArrived(uint64_t nowUs) {
    markUs_ = nowUs;
    idle_ = false;
    remainder_ = 0;
  }
  // Frames at 44100 Hz of zero owed at now (no packet arrived this wake).
  uint32_t ZerosOwed(uint64_t nowUs);
  bool idle() const { return idle_; }

 private:
  uint64_t markUs_ = 0;
  uint64_t remainder_ = 0;  // frame fractions, in frames x 10^6
  bool idle_ = false;
};

}  // namespace velmora::engine

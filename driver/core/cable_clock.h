// The cable clock: how many bytes of the cable format are due from the
// clock start to now at the cable rate times the clock correction, and how
// many of them the next tick processes. A tick far behind (a machine that
// slept) skips the lost time rather than processing it all at once at
// raised priority.
#pragma once

#include <stdint.h>

#include "driver/core/cable_settings.h"
#include "driver/core/wave_format.h"

namespace velmora::driver {

// Interrupt time counts 100 ns units.
inline constexpr uint64_t kTimeUnitsPerSecond = 10000000;
inline constexpr uint64_t kTimeUnitsPerMs = kTimeUnitsPerSecond / 1000;
// The most a late tick catches up: no client queues more than that, so
// older audio could only be lost anyway.
inline constexpr uint32_t kMaxCatchUpMs = kMaxQueuedMs;

class CableClock {
 public:
  // Starts counting from `now` with nothing done.
  void Start(uint64_t now) {
    start_ = now;
    done_ = 0;
  }
  // A changed correction starts the count again from `now`.
  void SetCorrection(uint32_t correction, uint64_t now);

  // Bytes of `format` due from the start to `now`.
  uint64_t DueBytes(const WaveFormatExtensible& format, uint64_t now) const;
  // What the tick at `now` processes: what is due and not done, at most
  // kMaxCatchUpMs of it; anything older is counted as done (skipped).
  uint32_t TakeDue(const WaveFormatExtensible& format, uint64_t now);
  // The tick processed `bytes`.
  void Done(uint32_t bytes) { done_ += bytes; }

  uint32_t Correction() const { return correction_; }
  uint64_t Start() const { return start_; }
  uint64_t BytesDone() const { return done_; }

 private:
  uint32_t correction_;
  uint64_t start_;
  uint64_t done_;
};

}  // namespace velmora::driver

#include "driver/core/cable_clock.h"

namespace velmora::driver {

void CableClock::SetCorrection(uint32_t correction, uint64_t now) {
  if (correction == correction_) return;
  correction_ = correction;
  Start(now);
}

uint64_t CableClock::DueBytes(const WaveFormatExtensible& format, uint64_t now) const {
  const uint64_t rate = format.nSamplesPerSec;
  const uint64_t corrected = static_cast<uint32_t>((rate * correction_ + 0x8000) >> 16);
  // Whole seconds and the rest apart, so rate x time never overflows: the
  // same frames as (corrected x elapsed + 0.5 s) / 1 s, for any uptime.
  const uint64_t elapsed = now - start_;
  const uint64_t seconds = elapsed / kTimeUnitsPerSecond;
  const uint64_t rest = elapsed % kTimeUnitsPerSecond;
  const uint64_t frames = corrected * seconds + (corrected * rest + kTimeUnitsPerSecond / 2) / kTimeUnitsPerSecond;
  return frames * format.nBlockAlign;
}

uint32_t CableClock::TakeDue(const WaveFormatExtensible& format, uint64_t now) {
  const uint64_t due = DueBytes(format, now);
  if (due <= done_) return 0;
  const uint64_t d = due - done_;
  const uint32_t limit = BytesOfMilliseconds(format, kMaxCatchUpMs);
  if (d <= limit) return static_cast<uint32_t>(d);
  done_ += d - limit;
  return limit;
}

}  // namespace velmora::driver

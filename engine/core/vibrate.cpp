#include "engine/core/vibrate.h"

namespace velmora::engine {

int StrengthFor(float level, float stageFactor) {
  const double s = static_cast<double>(level) * 100.0 * static_cast<double>(stageFactor);
  if (!(s > 0.0)) return 0;  // also a NaN level
  if (s >= 100.0) return 100;
  return static_cast<int>(s);
}

VibrateResult Vibrator::Send(int strength) {
  const bool written = port_.SendStrength(strength);
  return {strength, written ? VibrateOutcome::kSent : VibrateOutcome::kDropped};
}

VibrateResult Vibrator::Run(float level, int live) {
  if (live != 1) return Send(0);  // the stop report
  if (level == 0.0f) {
    if (zeroRun_ < kZeroRunLimit) {
      ++zeroRun_;
      return {0, VibrateOutcome::kSkipped};
    }
    zeroRun_ = 0;
    return Send(0);
  }
  zeroRun_ = 0;
  const VibrateResult r =
      Send(StrengthFor(level, values_.stageFactor.load(std::memory_order_relaxed)));
  sleeper_.SleepMs(kPauseMs);
  return r;
}

}  // namespace velmora::engine

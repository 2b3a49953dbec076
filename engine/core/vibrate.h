// Vibrate: the end of the analysis chain. Scales a level by the user's stage,
// turns it into a strength 0..100 and sends one strength report through the
// engine's mouse link. The link applies the 20 ms rule; a dropped report is
// not queued.
#pragma once

#include "engine/core/engine_values.h"
#include "engine/core/level_analyzer.h"

namespace velmora::engine {

// Sends one strength report: (a, b) = EncodeStrength(s), then
// SendCommand(0x91, 0xA3, a, b). True when the report was written.
class StrengthPort {
 public:
  virtual ~StrengthPort() = default;
  virtual bool SendStrength(int strength) = 0;
};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void SleepMs(int ms) = 0;
};

enum class VibrateOutcome { kSent, kDropped, kSkipped };

struct VibrateResult {
  int strength;  // 0 for stop reports and skipped calls
  VibrateOutcome outcome;
};

// level x 100 x stage factor, truncated toward zero, limited to 0..100.
int StrengthFor(float level, float stageFactor);

class Vibrator : public VibrateHook {
 public:
  static constexpr int kZeroRunLimit = engine::kZeroRunLimit;
  static constexpr int kPauseMs = 2;

  Vibrator(EngineValues& values, StrengthPort& port, Sleeper& sleeper)
      : values_(values), port_(port), sleeper_(sleeper) {}

  void Vibrate(float level, int live) override { Run(level, live); }
  bool StopReport() override { return Run(0.0f, 0).outcome == VibrateOutcome::kSent; }
  VibrateResult Run(float level, int live);

 private:
  VibrateResult Send(int strength);

  EngineValues& values_;
  StrengthPort& port_;
  Sleeper& sleeper_;
  int zeroRun_ = 0;  // capture worker only; the stop path leaves it alone
};

}  // namespace velmora::engine

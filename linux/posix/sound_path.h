// The sound's way into the analysis: what a capture records (the default
// output's monitor or the chosen programs' mix) cut into 20 ms chunks and
// analysed by the engine's LevelAnalyzer, whose output goes on to the hold
// (VibrationHold) and from there to the mouse. Also the loudest sound since
// the meter last looked.
//
// Usage (the captures' listener, on the main loop's thread):
//   SoundPath path(values, hold, log);
//   PulseCapture capture(api, path);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/engine.h"
#include "linux/core/capture_listener.h"
#include "linux/posix/haptics.h"
#include "linux/core/log.h"
#include "linux/posix/vibration_hold.h"

namespace velmora::linux_haptics {

class SoundPath : public CaptureListener {
 public:
  SoundPath(engine::EngineValues& values, VibrationHold& hold, const Log& log);

  void OnSamples(const std::uint8_t* data, std::size_t bytes) override;
  void OnSourceChanged(const std::string& source) override;
  void OnLog(const std::string& line) override { log_.Info(line); }
  void OnSinkLatency(const std::string& sink, std::int64_t usec, std::int64_t configuredUsec, bool running) override {
    hold_.OfferLatency(sink, usec, configuredUsec, running);
  }

  // The loudest envelope level since the last call.
  float TakeLevelPeak();

 private:
  VibrationHold& hold_;
  const Log& log_;
  engine::LevelAnalyzer analyzer_;
  engine::BlockFeeder feeder_{kChunkSamples, kChunkSamples};
  float peakLevel_ = 0.0f;  // since the meter's last refresh
};

}  // namespace velmora::linux_haptics

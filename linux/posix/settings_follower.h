// The settings in use and where each goes: the engine-wide values (strength,
// mode, a fixed delay), the mouse's settings report, what the capture
// records (`enabled`, `apps`) and the hold (`delay = auto`). Read again on
// SIGHUP; a file that does not read leaves the settings in use.
//
// Usage (on the main loop's thread):
//   SettingsFollower follower(cl, settings, values, reports, capture, hold, log);
//   follower.Apply();    // once the capture has started
//   follower.Reload();   // SIGHUP
#pragma once

#include "engine/core/engine.h"
#include "linux/core/log.h"
#include "linux/posix/mouse_reports.h"
#include "linux/posix/options.h"
#include "linux/posix/pulse_capture.h"
#include "linux/posix/settings.h"
#include "linux/posix/vibration_hold.h"

namespace velmora::linux_haptics {

class SettingsFollower {
 public:
  SettingsFollower(const CommandLine& cl, const Settings& s, engine::EngineValues& values, MouseReports& reports,
                   PulseCapture& capture, VibrationHold& hold, const Log& log)
      : cl_(cl), settings_(s), values_(values), reports_(reports), capture_(capture), hold_(hold), log_(log) {}

  void Apply();
  void Reload();

 private:
  const CommandLine& cl_;
  Settings settings_;
  engine::EngineValues& values_;
  MouseReports& reports_;
  PulseCapture& capture_;
  VibrationHold& hold_;
  const Log& log_;
};

}  // namespace velmora::linux_haptics

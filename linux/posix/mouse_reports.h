// The daemon's side of the mouse: the analysis' levels as strength reports
// on the link (the engine's Vibrator, the link's 20 ms rule), the stops and
// the settings report that must arrive, the mouse's coming and going said
// in the log, and the strongest report since the meter last looked.
//
// Usage (on the main loop's thread):
//   MouseReports reports(std::make_unique<mouse::MouseLink>(CreateLinuxHidApi(roots), clock), values, log);
//   reports.Send(level, live);      // a tick's output, when it is due
//   reports.StopReport();           // the analysis' stop on silence (false: not taken)
//   reports.StopMouse();            // the sound is gone: strength 0, surely
//   reports.SendSettings(settings); reports.SayPresence();   // every 500 ms
#pragma once

#include <memory>

#include "engine/core/engine.h"
#include "linux/core/log.h"
#include "linux/posix/settings.h"
#include "mouse/core/mouse_link.h"

namespace velmora::linux_haptics {

class MouseReports {
 public:
  MouseReports(std::unique_ptr<mouse::MouseLink> link, engine::EngineValues& values, const Log& log);
  MouseReports(const MouseReports&) = delete;
  MouseReports& operator=(const MouseReports&) = delete;

  // One strength report for the analysis' level (the link may drop it).
  void Send(float level, int live);
  // The analysis' stop report when the sound falls silent: the analyzer
  // sends it again with the next silent chunk until the mouse takes it.
  bool StopReport();
  // Strength 0 that gets past the 20 ms rule: a stop that follows the last
  // strength (or the settings report) too closely is tried again, not lost.
  void StopMouse();
  // The settings report (enabled, strength, polling rate), tried as surely
  // as a stop; false when no mouse took it.
  bool SendSettings(const Settings& s);
  // Says once that the daemon waits for the mouse (at start, or after an
  // unplug) and once when the mouse is there again.
  void SayPresence();
  bool open() const { return link_->IsOpen(); }
  // The strongest report since the last call, so that a drum hit between two
  // refreshes of the meter shows at its height.
  int TakeStrengthPeak();

 private:
  class ThreadSleeper : public engine::Sleeper {
   public:
    void SleepMs(int ms) override;
  };
  void Stopped();

  const Log& log_;
  std::unique_ptr<mouse::MouseLink> link_;
  engine::MouseLinkStrengthPort port_;
  ThreadSleeper sleeper_;
  engine::Vibrator vibrator_;
  int lastStrength_ = 0;
  int peakStrength_ = 0;  // since the meter's last refresh
  bool saidOpen_ = true;  // as last said; the first look speaks if it is not
};

}  // namespace velmora::linux_haptics

#include "linux/posix/haptics.h"

#include <chrono>
#include <thread>

#include "engine/core/engine.h"
#include "mouse/core/report.h"

namespace velmora::linux_haptics {

int TicksForDelay(int delayMs) {
  return engine::DelayUnitsFor(static_cast<std::int64_t>(delayMs) * 1000, kTickMs * 1000.0);
}

void ApplySettings(const Settings& s, engine::EngineValues& values) {
  int stage = s.strength;
  if (stage < 0) stage = 0;
  if (stage > engine::Engine::kMaxStage) stage = engine::Engine::kMaxStage;
  values.stageFactor.store(static_cast<float>(stage + 1) / 10.0f);
  values.vibMode.store(s.mode);
  values.LoadHighPass(engine::kModeHighPassHz);
  values.LoadLowPass(engine::kModeLowPassHz);
  // delay = auto: the daemon's hold takes the delay line's place.
  values.delayUnits.store(s.delayAuto ? 0 : TicksForDelay(s.delayMs));
}

bool SendReportSurely(mouse::MouseLink& link, std::uint8_t command, std::uint8_t p1, std::uint8_t p2,
                      std::uint8_t p3) {
  // Three tries 10 ms apart span more than the 20 ms rule; a mouse that is
  // not there fails all three at once-per-try cost.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (link.SendCommand(command, p1, p2, p3)) return true;
    if (!link.IsOpen()) return false;
  }
  return false;
}

bool SendSettingsReport(mouse::MouseLink& link, const Settings& s) {
  return SendReportSurely(link, mouse::ReportSettings, mouse::SettingsByte(s.enabled, s.strength, false),
                          static_cast<std::uint8_t>(PollingRateIndex(s.pollingRateHz)), 0);
}

}  // namespace velmora::linux_haptics

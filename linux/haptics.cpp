#include "linux/haptics.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "engine/engine.h"
#include "mouse/report.h"

namespace velmora::linux_haptics {

int TicksForDelay(int delayMs) {
  if (delayMs < 0) delayMs = 0;
  const int ticks = (delayMs + kTickMs / 2) / kTickMs;
  return ticks > engine::kMaxDelayUnits ? engine::kMaxDelayUnits : ticks;
}

void ApplySettings(const Settings& s, engine::EngineValues& values) {
  int stage = s.strength;
  if (stage < 0) stage = 0;
  if (stage > engine::Engine::kMaxStage) stage = engine::Engine::kMaxStage;
  values.stageFactor.store(static_cast<float>(stage + 1) / 10.0f);
  values.vibMode.store(s.mode);
  values.LoadHighPass(engine::kModeHighPassHz);
  values.LoadLowPass(engine::kModeLowPassHz);
  // delay = auto: the daemon sets the units from the output's latency.
  if (!s.delayAuto) values.delayUnits.store(TicksForDelay(s.delayMs));
}

void ChunkFeeder::Feed(const std::uint8_t* data, std::size_t bytes, const Sink& sink) {
  while (bytes > 0) {
    if (held_ == 0 && bytes >= kChunkBytes) {
      // Whole chunks straight from the capture buffer, no copy.
      sink(data, kChunkBytes);
      data += kChunkBytes;
      bytes -= kChunkBytes;
      continue;
    }
    const std::size_t take = bytes < kChunkBytes - held_ ? bytes : kChunkBytes - held_;
    std::memcpy(buffer_ + held_, data, take);
    held_ += take;
    data += take;
    bytes -= take;
    if (held_ == kChunkBytes) {
      held_ = 0;
      sink(buffer_, kChunkBytes);
    }
  }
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

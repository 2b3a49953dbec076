// The engine-wide values: they exist from library load, before any export is
// called, and are written by the application's thread and read by the capture
// worker at their point of use. Each is a single 32-bit value handed over
// whole (atomic); the two filters travel through their FilterHandover.
#pragma once

#include <atomic>
#include <mutex>

#include "engine/core/filter_handover.h"

namespace velmora::engine {

constexpr int kSampleRate = 44100;
constexpr int kDefaultLowPassHz = 18000;
constexpr int kDefaultHighPassHz = 100;
constexpr int kModeLowPassHz = 12000;
constexpr int kModeHighPassHz = 500;
constexpr int kMaxDelayMs = 1979;     // 197 units: the delay line's capacity
constexpr int kMaxDelayUnits = 197;
// HC_SetDelay's "Auto" (HC_DELAY_AUTO in hapcore.h).
constexpr int kAutoDelayMs = -1;

struct EngineValues {
  std::atomic<int> vibMode{0};
  std::atomic<int> delayUnits{0};
  // "Auto": on the path without the driver the delay units follow the
  // output stream's latency (HC_SetDelay(kAutoDelayMs)).
  std::atomic<bool> autoDelay{false};
  // Held by the two writers of the delay (HC_SetDelay and the playback
  // worker's "Auto"), so a fixed delay set meanwhile is never overwritten by
  // an automatic one read just before; the analysis reads without it.
  std::mutex delayWriters;
  std::atomic<float> stageFactor{1.0f};
  std::atomic<int> lowPassHz{kDefaultLowPassHz};
  std::atomic<int> highPassHz{kDefaultHighPassHz};
  FilterHandover lowPass;
  FilterHandover highPass;

  void LoadLowPass(int hz) { lowPass.Publish(DesignLowPass(hz, kSampleRate)); }
  void LoadHighPass(int hz) { highPass.Publish(DesignHighPass(hz, kSampleRate)); }
};

}  // namespace velmora::engine

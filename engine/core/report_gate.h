// ReportGate: between the analysis and the mouse, the one place an ended
// engine's reports stop.
#pragma once

#include <atomic>

#include "engine/core/level_analyzer.h"

namespace velmora::engine {

// Stands between the analysis and the VibrateHook. Once closed (HC_End), no
// report of the capture worker reaches the mouse until it is opened again
// (HC_Init, HC_SetAudioCapture on): an ended engine's last report must be its
// stop report, even while capture goes on (no repeater window known) or the
// worker is in the middle of a chunk. Close returns only after a report that
// was already on its way has been written. No lock on the worker's path.
class ReportGate : public VibrateHook {
 public:
  explicit ReportGate(VibrateHook& target) : target_(target) {}
  void Vibrate(float level, int live) override;
  // The analysis' stop report; a closed gate has already had its own.
  bool StopReport() override;
  void Close();
  void Open() { open_.store(true); }
  bool isOpen() const { return open_.load(); }

 private:
  VibrateHook& target_;
  std::atomic<bool> open_{true};
  std::atomic<int> inFlight_{0};
};

}  // namespace velmora::engine

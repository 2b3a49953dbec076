// RepeaterControl: the engine's control of the repeaters (close, restart,
// show, notify) through the RepeaterWindows seam, with the names and
// messages the MME repeater contract fixes.
#pragma once

#include <cstdint>

#include "contracts/messages.h"
#include "contracts/names.h"
#include "engine/core/engine_seams.h"

namespace velmora::engine {

// Names and messages the MME repeater contract fixes.
using contracts::kKsRepeaterTitle;
using contracts::kMmeRepeaterTitle;
using contracts::kMmeRepeaterPath;

using contracts::kWmClose;
using contracts::kWmSysCommand;
using contracts::kScMinimize;
using contracts::kScRestore;
using contracts::kRmEngineInit;
using contracts::kRmEngineEnd;
using contracts::kRmAudioCapture;
using contracts::kRmVibrationWork;
constexpr int kRepeaterWaitMs = 500;

class RepeaterControl {
 public:
  explicit RepeaterControl(RepeaterWindows& windows) : windows_(windows) {}

  // The repeaters' sleep, also the engine's pause between two tries of a
  // report the 20 ms rule dropped.
  void Pause(int ms) { windows_.SleepMs(ms); }
  // WM_CLOSE to the KS, then the MME window (those found); then 500 ms.
  void CloseRepeaters();
  // Close, then find or launch a fresh minimised MME repeater and post
  // RM_ENGINE_INIT. True when its window is known afterwards.
  bool RestartRepeater();
  // Find the MME window (remembering the result) and restore it.
  void ShowRepeater();
  // Post msg to the remembered window, if any.
  void NotifyRepeater(uint32_t msg, uintptr_t wParam);

  // Closes both repeaters and forgets the window: the engine records the
  // playback endpoint itself and nothing may copy a capture device.
  void StopRepeaters();

  WindowId window() const { return window_; }

 private:
  RepeaterWindows& windows_;
  WindowId window_ = 0;
};

}  // namespace velmora::engine

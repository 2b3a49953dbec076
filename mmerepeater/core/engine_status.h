// engine_status.h: what the repeater knows of the vibration engine, from the
// messages the engine posts to its window.
//
// The repeater copies sound all the time, whatever the engine says: once
// the loopback is the default playback device the repeater is the only way
// the user hears anything, and the engine's capture switch is about
// vibration, not about hearing. The wizard also starts the repeater with no
// engine at all and expects sound. So the engine messages only change what
// the window reports; they never mute the user.
#pragma once

#include <cstdint>
#include <string>

#include "contracts/messages.h"

namespace velmora::mmerepeater {

using contracts::kRmEngineInit;
using contracts::kRmEngineEnd;
using contracts::kRmAudioCapture;
using contracts::kRmVibrationWork;

enum class EngineState { Unknown, Running, Ended };

class EngineStatus {
 public:
  // Applies one window message; false for a message that is not the engine's.
  bool Apply(uint32_t message, uintptr_t wParam);

  EngineState State() const { return state_; }
  bool CaptureOn() const { return capture_; }
  bool HasVibrationWork() const { return hasWork_; }
  int32_t VibrationWork() const { return work_; }
  // One line for the window, e.g. "Engine: running, sound capture on".
  std::wstring Text() const;

 private:
  EngineState state_ = EngineState::Unknown;
  bool capture_ = false;
  bool hasWork_ = false;
  int32_t work_ = 0;
};

}  // namespace velmora::mmerepeater

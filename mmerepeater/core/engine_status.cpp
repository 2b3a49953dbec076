#include "mmerepeater/core/engine_status.h"

namespace velmora::mmerepeater {

bool EngineStatus::Apply(uint32_t message, uintptr_t wParam) {
  switch (message) {
    case kRmEngineInit:
      // A fresh engine starts with its capture off until it says otherwise.
      state_ = EngineState::Running;
      capture_ = false;
      return true;
    case kRmEngineEnd:
      state_ = EngineState::Ended;
      capture_ = false;
      return true;
    case kRmAudioCapture:
      // The engine may switch capture before telling us it started (a
      // repeater started by hand while the application runs).
      if (state_ != EngineState::Running) state_ = EngineState::Running;
      capture_ = wParam != 0;
      return true;
    case kRmVibrationWork:
      hasWork_ = true;
      work_ = int32_t(uint32_t(wParam));
      return true;
    default:
      return false;
  }
}

std::wstring EngineStatus::Text() const {
  std::wstring t = L"Engine: ";
  switch (state_) {
    case EngineState::Unknown: t += L"not connected"; break;
    case EngineState::Running: t += L"running"; break;
    case EngineState::Ended: t += L"ended"; break;
  }
  if (state_ == EngineState::Running) t += capture_ ? L", sound capture on" : L", sound capture off";
  if (hasWork_) t += L", vibration work " + std::to_wstring(work_);
  return t;
}

}  // namespace velmora::mmerepeater

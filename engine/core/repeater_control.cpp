#include "engine/core/repeater_control.h"

namespace velmora::engine {

void RepeaterControl::CloseRepeaters() {
  for (const wchar_t* title : {kKsRepeaterTitle, kMmeRepeaterTitle}) {
    if (WindowId w = windows_.Find(title)) windows_.Send(w, kWmClose, 0, 0);
  }
  windows_.SleepMs(kRepeaterWaitMs);
}

bool RepeaterControl::RestartRepeater() {
  CloseRepeaters();
  window_ = windows_.Find(kMmeRepeaterTitle);
  if (window_ != 0) {  // it did not close, or ignored WM_CLOSE
    NotifyRepeater(kRmEngineInit, 0);
    return true;
  }
  windows_.Launch(kMmeRepeaterPath);
  windows_.SleepMs(kRepeaterWaitMs);
  window_ = windows_.Find(kMmeRepeaterTitle);
  if (window_ == 0) return false;
  windows_.Send(window_, kWmSysCommand, kScMinimize, 0);
  NotifyRepeater(kRmEngineInit, 0);
  return true;
}

void RepeaterControl::StopRepeaters() {
  CloseRepeaters();
  window_ = 0;
}

void RepeaterControl::ShowRepeater() {
  window_ = windows_.Find(kMmeRepeaterTitle);
  if (window_ != 0) windows_.Send(window_, kWmSysCommand, kScRestore, 0);
}

void RepeaterControl::NotifyRepeater(uint32_t msg, uintptr_t wParam) {
  if (window_ != 0) windows_.Post(window_, msg, wParam, 0);
}


}  // namespace velmora::engine

// Window messages, program launch and the fixed waits of the repeater control.
#pragma once

#include "engine/core/engine_seams.h"

namespace velmora::engine {

class Win32RepeaterWindows : public RepeaterWindows {
 public:
  WindowId Find(const wchar_t* title) override;
  void Send(WindowId w, uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  void Post(WindowId w, uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  void Launch(const wchar_t* path) override;
  void SleepMs(int ms) override;
};

}  // namespace velmora::engine

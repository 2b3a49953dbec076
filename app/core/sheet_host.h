// sheet_host.h: what the settings sheet and its pages need from the program:
// the settings store, reports to the mouse, pushing the saved settings out
// again, and the engine's two preview calls. The program is the host; the
// native tests give the page actions a recording double.
#pragma once

#include <cstdint>

#include "app/core/settings_store.h"

namespace velmora::app {

class SheetHost {
 public:
  virtual ~SheetHost() = default;
  virtual SettingsStore& Store() = 0;
  // One feature report to the mouse.
  virtual void SendReport(uint8_t command, uint8_t p1, uint8_t p2, uint8_t p3) = 0;
  // After the sheet's Apply: every setting to the hook library, the mouse and
  // the engine again, with the restart of hooks and engine.
  virtual void ReapplySettings() = 0;
  // The engine's sound delay, in force at once (the Haptic page's Test).
  virtual void PreviewDelay(int milliseconds) = 0;
  // The repeater's own window (the Haptic page's Advanced).
  virtual void ShowAdvancedMenu() = 0;
  // Windows major version: the output mode's default.
  virtual uint32_t OsMajorVersion() = 0;
};

}  // namespace velmora::app

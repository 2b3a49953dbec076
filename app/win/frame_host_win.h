// FrameHost: what the hidden main window and its report workers need from the
// program: reports to the mouse, the applied settings, the store, stopping
// the hooks and the engine at the end of the log-on, and what the settings
// sheet is given. The program's services (program_host_win.h) are the host.
#pragma once

#include <cstdint>

#include "app/core/app_settings.h"
#include "app/core/sheet_host.h"
#include "app/core/settings_store.h"

class FrameHost {
 public:
  virtual ~FrameHost() = default;
  // One feature report to the mouse; safe from any thread.
  virtual void SendReport(uint8_t command, uint8_t p1, uint8_t p2, uint8_t p3) = 0;
  // Written by ApplySettings, read by the handlers and the report workers.
  virtual const velmora::app::AppliedSettings& Applied() const = 0;
  virtual velmora::app::SettingsStore& Store() = 0;
  // The user's log-on ends: release the hooks and end the engine now.
  virtual void StopOutsideComponents() = 0;
  // What the settings sheet is given.
  virtual velmora::app::SheetHost& SheetServices() = 0;
};

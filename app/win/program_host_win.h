// ProgramHost: the program's services that the hidden frame, its report
// workers and the settings sheet reach through their hosts (the FrameHost
// and the SheetHost): the mouse, the settings store and the applied
// settings, and the hook library and the engine that ApplySettings drives.
// The application object (tavik_mouse_app_win.h) owns it and starts its
// pieces in order; the frame and the sheet are given it, so nothing below
// the application object calls back up into it.
#pragma once

#include <windows.h>

#include <memory>

#include "app/core/app_settings.h"
#include "app/core/sheet_host.h"
#include "app/core/settings_store.h"
#include "app/win/frame_host_win.h"
#include "app/win/registry_backend_win.h"
#include "mouse/core/mouse_device.h"

class ProgramHost : public FrameHost, public velmora::app::SheetHost {
 public:
  ProgramHost();
  ~ProgramHost() override;

  // The module whose strings the services show.
  void SetInstance(HINSTANCE instance) { instance_ = instance; }
  // Opens the mouse; only once this copy knows it is the only one.
  void OpenMouse();
  // Starts the engine with the stored output mode.
  void StartEngine();
  // Installs the hooks, which post to `window` (the hidden frame).
  void InstallHooks(HWND window);
  void ApplySettings(bool startUp);

  // FrameHost and SheetHost.
  void SendReport(uint8_t command, uint8_t p1, uint8_t p2, uint8_t p3) override;
  velmora::app::SettingsStore& Store() override { return store_; }
  const velmora::app::AppliedSettings& Applied() const override { return applied_; }
  // Releases the hooks and ends the engine when they were started; each
  // only once (at exit, or at the end of the user's log-on).
  void StopOutsideComponents() override;
  velmora::app::SheetHost& SheetServices() override { return *this; }
  // The sheet's Apply and the Haptic page's previews.
  void ReapplySettings() override { ApplySettings(false); }
  void PreviewDelay(int milliseconds) override;
  void ShowAdvancedMenu() override;
  uint32_t OsMajorVersion() override;

 private:
  HINSTANCE instance_ = nullptr;
  HWND hookWindow_ = nullptr;
  std::unique_ptr<velmora::mouse::MouseDevice> mouse_;
  velmora::app::RegistryBackend registry_;
  velmora::app::SettingsStore store_;
  velmora::app::AppliedSettings applied_;
  bool engineStarted_ = false;
  bool hooksInstalled_ = false;
};

// Windows major version (GetVersionEx).
uint32_t QueryOsMajorVersion();

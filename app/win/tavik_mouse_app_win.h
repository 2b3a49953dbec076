// CTavikMouseApp: the one application object of velmoraMouse.exe.
//
// Start-up (InitInstance) refuses a second copy, starts the engine, creates
// the hidden frame with its tray icon, installs the hooks and pushes the
// settings; exit (ExitInstance) releases the hooks and ends the engine. It is
// the FrameHost of its hidden main window (main_frame_win.h).
#pragma once

#include <windows.h>

#include <memory>

#include "app/app_settings.h"
#include "app/settings_store.h"
#include "app/win/main_frame_win.h"
#include "app/win/registry_backend_win.h"
#include "contracts/names.h"
#include "mouse/mouse_device.h"

using velmora::contracts::kSingleInstanceEvent;

class CTavikMouseApp : public FrameHost {
 public:
  CTavikMouseApp();
  ~CTavikMouseApp() override;

  BOOL InitInstance();
  int ExitInstance();
  int Run();

  void ApplySettings(bool startUp);
  // Releases the hooks and ends the engine when they were started; each
  // only once (at exit, or at the end of the user's log-on).
  void StopOutsideComponents() override;

  // One feature report to the mouse; safe from any thread.
  void SendReport(uint8_t command, uint8_t p1, uint8_t p2, uint8_t p3) override;

  velmora::app::SettingsStore& Store() override { return store_; }
  const velmora::app::AppliedSettings& Applied() const override { return applied_; }
  HINSTANCE instance = nullptr;
  CMainFrame* mainWnd = nullptr;

 private:
  std::unique_ptr<velmora::mouse::MouseDevice> mouse_;
  velmora::app::RegistryBackend registry_;
  velmora::app::SettingsStore store_;
  velmora::app::AppliedSettings applied_;
  HANDLE instanceEvent_ = nullptr;
  bool engineStarted_ = false;
  bool hooksInstalled_ = false;
};

// The one application object. The settings sheet and its pages reach the
// program through it; the frame and its report workers do not (FrameHost).
extern CTavikMouseApp theApp;

// Windows major version (GetVersionEx).
uint32_t QueryOsMajorVersion();


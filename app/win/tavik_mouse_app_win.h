// CTavikMouseApp: the one application object of velmoraMouse.exe.
//
// Start-up (InitInstance) refuses a second copy, starts the engine, creates
// the hidden frame with its tray icon, installs the hooks and pushes the
// settings; exit (ExitInstance) releases the hooks and ends the engine. It is
// the FrameHost of its hidden main window (main_frame_win.h) and the
// SheetHost of the settings sheet (app/sheet_host.h).
#pragma once

#include <windows.h>

#include <memory>

#include "app/app_settings.h"
#include "app/sheet_host.h"
#include "app/settings_store.h"
#include "app/win/main_frame_win.h"
#include "app/win/registry_backend_win.h"
#include "contracts/names.h"
#include "mouse/mouse_device.h"

using velmora::contracts::kSingleInstanceEvent;

class CTavikMouseApp : public FrameHost, public velmora::app::SheetHost {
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
  velmora::app::SheetHost& SheetServices() override { return *this; }

  // SheetHost: the sheet's Apply and the Haptic page's previews.
  void ReapplySettings() override { ApplySettings(false); }
  void PreviewDelay(int milliseconds) override;
  void ShowAdvancedMenu() override;
  uint32_t OsMajorVersion() override;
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

// The one application object, reached by WinMain only: the frame, its report
// workers and the sheet are handed their host.
extern CTavikMouseApp theApp;

// Windows major version (GetVersionEx).
uint32_t QueryOsMajorVersion();


// CTavikMouseApp: the one application object of velmoraMouse.exe, and
// CMainFrame, its hidden main window.
//
// Start-up (InitInstance) refuses a second copy, starts the engine, creates
// the hidden frame with its tray icon, installs the hooks and pushes the
// settings; exit (ExitInstance) releases the hooks and ends the engine. The
// frame turns the hook library's and the browser watcher's messages into
// single vibrations through the application's MouseDevice.
#pragma once

#include <windows.h>

#include <memory>

#include "app/app_settings.h"
#include "app/event_haptics.h"
#include "app/settings_store.h"
#include "app/win/main_sheet_win.h"
#include "app/win/registry_backend_win.h"
#include "app/win/tray_icon_win.h"
#include "contracts/names.h"
#include "mouse/mouse_device.h"

inline constexpr auto& kFrameClassName = velmora::contracts::kAppFrameClass;
using velmora::contracts::kAppTitle;
using velmora::contracts::kSingleInstanceEvent;

class CMainFrame {
 public:
  CMainFrame() = default;
  // Creates the never-shown window: WS_BORDER only, (0,0,0,0), the desktop
  // as parent, no menu.
  bool Create(HINSTANCE instance);
  HWND GetSafeHwnd() const { return hwnd_; }
  void DestroyWindow();

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp);
  void OnTrayNotify(LPARAM lp);
  void OnSetup();
  void OnHelp();
  void OnExit(UINT resumeMessage, bool warn);
  LRESULT OnCursorMessage();
  LRESULT OnMenuButtonMessage(LPARAM lp);
  LRESULT OnNavigatedMessage();

  HWND hwnd_ = nullptr;
  HINSTANCE instance_ = nullptr;
  CTrayIcon trayIcon_;
  CTKMainSheet* sheet_ = nullptr;
};

class CTavikMouseApp {
 public:
  CTavikMouseApp();
  ~CTavikMouseApp();

  BOOL InitInstance();
  int ExitInstance();
  int Run();

  void ApplySettings(bool startUp);
  // Releases the hooks and ends the engine when they were started; each
  // only once (at exit, or at the end of the user's log-on).
  void StopOutsideComponents();

  // One feature report to the mouse; safe from any thread.
  void SendReport(uint8_t command, uint8_t p1, uint8_t p2, uint8_t p3);

  velmora::app::SettingsStore& Store() { return store_; }
  velmora::app::AppliedSettings& Applied() { return applied_; }
  HINSTANCE instance = nullptr;
  CMainFrame* mainWnd = nullptr;

  // Report workers of the cursor and menu/button messages.
  velmora::app::WorkerGate workers{16};
  velmora::app::LinkCursorRule linkRule;
  velmora::app::MenuButtonDebounce menuDebounce;
  std::atomic<uint32_t> lastMenuVibration{0};

 private:
  std::unique_ptr<velmora::mouse::MouseDevice> mouse_;
  velmora::app::RegistryBackend registry_;
  velmora::app::SettingsStore store_;
  velmora::app::AppliedSettings applied_;
  HANDLE instanceEvent_ = nullptr;
  bool engineStarted_ = false;
  bool hooksInstalled_ = false;
};

extern CTavikMouseApp theApp;
// The system's standard hand pointer, loaded once when the program loads.
extern const HCURSOR g_handCursor;

// Windows major version (GetVersionEx).
uint32_t QueryOsMajorVersion();

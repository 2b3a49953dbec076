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
  HWND GetSafeHwnd() const { return m_hWnd; }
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

  HWND m_hWnd = nullptr;
  HINSTANCE m_instance = nullptr;
  CTrayIcon m_trayIcon;
  CTKMainSheet* m_pSheet = nullptr;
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

  velmora::app::SettingsStore& Store() { return m_store; }
  velmora::app::AppliedSettings& Applied() { return m_applied; }
  HINSTANCE m_hInstance = nullptr;
  CMainFrame* m_pMainWnd = nullptr;

  // Report workers of the cursor and menu/button messages.
  velmora::app::WorkerGate m_workers{16};
  velmora::app::LinkCursorRule m_linkRule;
  velmora::app::MenuButtonDebounce m_menuDebounce;
  std::atomic<uint32_t> m_lastMenuVibration{0};

 private:
  std::unique_ptr<velmora::mouse::MouseDevice> m_mouse;
  velmora::app::RegistryBackend m_registry;
  velmora::app::SettingsStore m_store;
  velmora::app::AppliedSettings m_applied;
  HANDLE m_instanceEvent = nullptr;
  bool m_engineStarted = false;
  bool m_hooksInstalled = false;
};

extern CTavikMouseApp theApp;
// The system's standard hand pointer, loaded once when the program loads.
extern const HCURSOR g_handCursor;

// Windows major version (GetVersionEx).
uint32_t QueryOsMajorVersion();

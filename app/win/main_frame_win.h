// CMainFrame: the application's hidden main window. It owns the tray icon,
// opens the settings sheet, and turns the hook library's and the browser
// watcher's messages into single vibrations of the mouse.
//
// The frame reaches the rest of the program only through the FrameHost it is
// given (the program's services), and its report workers only through the
// context the frame hands each of them.
#pragma once

#include <windows.h>

#include <cstdint>

#include "app/core/app_settings.h"
#include "app/core/event_haptics.h"
#include "app/core/settings_store.h"
#include "app/core/tray_menu.h"
#include "app/win/frame_host_win.h"
#include "app/win/ie_manager_win.h"
#include "app/win/main_sheet_win.h"
#include "app/win/tray_icon_win.h"
#include "contracts/names.h"

inline constexpr auto& kFrameClassName = velmora::contracts::kAppFrameClass;
using velmora::contracts::kAppTitle;

// Everything a report worker uses. It lives with the frame, and the frame is
// destroyed only after WaitForReportWorkers, so a worker never outlives it.
struct ReportWorkerContext {
  ReportWorkerContext(FrameHost& h, HCURSOR hand) : host(h), handCursor(hand) {}
  FrameHost& host;
  const HCURSOR handCursor;  // the system's standard hand pointer
  velmora::app::WorkerGate gate{16};
  velmora::app::LinkCursorRule linkRule;
  velmora::app::MenuVibrationInterval menuInterval;
};

class CMainFrame {
 public:
  CMainFrame(FrameHost& host, HCURSOR handCursor) : host_(host), workers_(host, handCursor) {}
  // Creates the never-shown window: WS_BORDER only, (0,0,0,0), the desktop
  // as parent, no menu.
  bool Create(HINSTANCE instance);
  HWND GetSafeHwnd() const { return hwnd_; }
  void Destroy();
  // Lets report workers in flight finish (each lives a few milliseconds);
  // gives up after about maxMs.
  void WaitForReportWorkers(int maxMs);

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp);
  void OnTrayNotify(LPARAM lp);
  // "Vibrate for", while the engine records the default output itself: the
  // submenu put into the tray menu, and a pick of one of its commands.
  void AddVibrateForMenu(HMENU popup);
  bool OnVibrateForCommand(int command);
  void OnSetup();
  void OnHelp();
  void OnExit(UINT resumeMessage, bool warn);
  LRESULT OnCursorMessage();
  LRESULT OnMenuButtonMessage(LPARAM lp);
  LRESULT OnNavigatedMessage();
  bool StartWorker(LPTHREAD_START_ROUTINE fn);

  FrameHost& host_;
  ReportWorkerContext workers_;
  velmora::app::MenuButtonDebounce menuDebounce_;  // user-interface thread only
  HWND hwnd_ = nullptr;
  HINSTANCE instance_ = nullptr;
  CTrayIcon trayIcon_;
  velmora::app::VibrateForMenu vibrateForMenu_;  // of the menu shown last
  CTKMainSheet* sheet_ = nullptr;
  // The web browser watcher, created with the frame.
  CIEManagerMember ieManager_;
};

// CTavikMouseApp: the one application object of velmoraMouse.exe.
//
// Start-up (InitInstance) refuses a second copy, starts the engine, creates
// the hidden frame with its tray icon, installs the hooks and pushes the
// settings; exit (ExitInstance) releases the hooks and ends the engine. It
// owns the program's services (program_host_win.h), which it hands to the
// hidden main window as its FrameHost and, through it, to the settings sheet
// as its SheetHost; nothing below calls back into the application object.
#pragma once

#include <windows.h>

#include "app/win/main_frame_win.h"
#include "app/win/program_host_win.h"
#include "contracts/names.h"

using velmora::contracts::kSingleInstanceEvent;

class CTavikMouseApp {
 public:
  BOOL InitInstance();
  int ExitInstance();
  int Run();

  HINSTANCE instance = nullptr;
  CMainFrame* mainWnd = nullptr;

 private:
  ProgramHost services_;
  HANDLE instanceEvent_ = nullptr;
};

// The one application object, reached by WinMain only.
extern CTavikMouseApp theApp;

#include "app/win/tavik_mouse_app_win.h"

#include <commctrl.h>

#include "contracts/win/dll_search_win.h"

namespace {
// The system's standard hand pointer, loaded once when the program loads; the
// frame is given it.
const HCURSOR g_handCursor = LoadCursorW(nullptr, IDC_HAND);
}  // namespace

// The one application object, created when the program loads.
CTavikMouseApp theApp;

BOOL CTavikMouseApp::InitInstance() {
  // 1. One copy only. The first copy is left alone; the event stays open
  //    for the life of the process.
  instanceEvent_ = CreateEventW(nullptr, FALSE, TRUE, kSingleInstanceEvent);
  if (instanceEvent_ && GetLastError() == ERROR_ALREADY_EXISTS) return FALSE;

  // The mouse is opened once this copy knows it is the only one, before the
  // rest of start-up: a second copy never touches it.
  services_.SetInstance(instance);
  services_.OpenMouse();

  // 2. Common controls, every class.
  INITCOMMONCONTROLSEX icc{};
  icc.dwSize = sizeof icc;
  icc.dwICC = 0xFF;
  InitCommonControlsEx(&icc);

  // 4. Settings live under HKCU\Software\Orvalis\<program base name>.
  services_.Store().RegisterVendorKey(velmora::contracts::kAppVendorKey);

  // 5. The engine, with the stored output mode.
  services_.StartEngine();

  // 6-7. The hidden main frame and its tray icon.
  mainWnd = new CMainFrame(services_, g_handCursor);
  if (!mainWnd->Create(instance)) return FALSE;

  // 8. Hooks.
  services_.InstallHooks(mainWnd->GetSafeHwnd());

  // 9. Settings to the hook library, the mouse and the engine.
  services_.ApplySettings(true);
  return TRUE;
}

int CTavikMouseApp::ExitInstance() {
  services_.StopOutsideComponents();
  // Report workers use the mouse, which ends with the application object.
  if (mainWnd) mainWnd->WaitForReportWorkers(2000);
  return 0;
}

int CTavikMouseApp::Run() {
  MSG msg;
  int code = 0;
  for (;;) {
    BOOL r = GetMessageW(&msg, nullptr, 0, 0);
    if (r == 0) {
      code = static_cast<int>(msg.wParam);
      break;
    }
    if (r == -1) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  ExitInstance();
  return code;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  velmora::contracts::RestrictDllSearch();
  theApp.instance = instance;
  int code;
  if (!theApp.InitInstance()) {
    if (theApp.mainWnd) theApp.mainWnd->Destroy();
    code = theApp.ExitInstance();
  } else {
    code = theApp.Run();
  }
  if (theApp.mainWnd) {
    theApp.mainWnd->Destroy();
    delete theApp.mainWnd;
    theApp.mainWnd = nullptr;
  }
  return code;
}

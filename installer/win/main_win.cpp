// VelmoraInstaller.exe: the DLL search restricted to System32, GDI+ and the caption fonts, COM and the common
// controls first, then the wizard as a modal dialog; its end value is the
// exit code (1 finished, 2 cancelled, 30000 restarting).
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "contracts/win/dll_search_win.h"
#include "installer/win/pages_win.h"
#include "installer/win/skin_win.h"
#include "installer/win/wizard_window_win.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  using namespace velmora::installer::win;
  velmora::contracts::RestrictDllSearch();
  StartDrawing();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  INT_PTR code;
  {
    WizardWindow wizard(instance);
    code = wizard.Run();
  }
  CoUninitialize();
  WizardPictures().FreeAll();
  StopDrawing();
  return static_cast<int>(code);
}

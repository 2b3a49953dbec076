#include "app/win/tavik_mouse_app_win.h"

#include <commctrl.h>

#include "app/sound_mode.h"
#include "app/win/sound_mode_win.h"
#include "hook/win/tkhook.h"
#include "engine/hapcore.h"
#include "mouse/win/mouse_win.h"
#include "contracts/win/dll_search_win.h"

using namespace velmora::app;

namespace {
// The system's standard hand pointer, loaded once when the program loads; the
// frame is given it.
const HCURSOR g_handCursor = LoadCursorW(nullptr, IDC_HAND);
}  // namespace

// The one application object, created when the program loads.
CTavikMouseApp theApp;

uint32_t QueryOsMajorVersion() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
  if (!GetVersionExW(&info)) return 6;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
  return info.dwMajorVersion;
}

namespace {

// What ApplySettings reaches: the hook library, the engine and the mouse.
class LiveTargets : public ApplyTargets {
 public:
  LiveTargets(CTavikMouseApp& app) : app_(app) {}
  void SetHookData(int a, int b, int c, int d, int e, int f, int g) override {
    ::SetHMData(a, b, c, d, e, f, g);
  }
  void ReleaseHooks() override { ::ReleaseHMHook(); }
  void InstallHooks() override {
    ::InitHMHook(app_.mainWnd ? app_.mainWnd->GetSafeHwnd() : nullptr);
  }
  void EngineEnd() override { ::HC_End(); }
  void EngineInit(int mode) override { ::HC_Init(mode); }
  void EngineSetDelay(int ms) override { ::HC_SetDelay(ms); }
  void EngineSetVibStage(int v) override { ::HC_SetVibStage(v); }
  void EngineSetVibMode(int v) override { ::HC_SetVibMode(v); }
  void EngineSetAudioCapture(int v) override { ::HC_SetAudioCapture(v); }
  void SendReport(uint8_t c, uint8_t p1, uint8_t p2, uint8_t p3) override {
    app_.SendReport(c, p1, p2, p3);
  }
  uint32_t OsMajorVersion() override { return QueryOsMajorVersion(); }

 private:
  CTavikMouseApp& app_;
};

}  // namespace

CTavikMouseApp::CTavikMouseApp() : store_(registry_, RunningProgramPath()) {}

CTavikMouseApp::~CTavikMouseApp() = default;

void CTavikMouseApp::SendReport(uint8_t command, uint8_t p1, uint8_t p2, uint8_t p3) {
  if (mouse_) mouse_->SendCommand(command, p1, p2, p3);
}

BOOL CTavikMouseApp::InitInstance() {
  // 1. One copy only. The first copy is left alone; the event stays open
  //    for the life of the process.
  instanceEvent_ = CreateEventW(nullptr, FALSE, TRUE, kSingleInstanceEvent);
  if (instanceEvent_ && GetLastError() == ERROR_ALREADY_EXISTS) return FALSE;

  // The mouse is opened once this copy knows it is the only one, before the
  // rest of start-up: a second copy never touches it.
  mouse_ = velmora::mouse::CreateSystemMouseDevice();

  // 2. Common controls, every class.
  INITCOMMONCONTROLSEX icc{};
  icc.dwSize = sizeof icc;
  icc.dwICC = 0xFF;
  InitCommonControlsEx(&icc);

  // 4. Settings live under HKCU\Software\Orvalis\<program base name>.
  store_.RegisterVendorKey(velmora::contracts::kAppVendorKey);

  // 5. The engine, with the stored output mode.
  ::HC_Init(ReadOutputMode(store_, QueryOsMajorVersion()));
  engineStarted_ = true;

  // 6-7. The hidden main frame and its tray icon.
  mainWnd = new CMainFrame(*this, g_handCursor);
  if (!mainWnd->Create(instance)) return FALSE;

  // 8. Hooks.
  ::InitHMHook(mainWnd->GetSafeHwnd());
  hooksInstalled_ = true;

  // 9. Settings to the hook library, the mouse and the engine.
  ApplySettings(true);
  return TRUE;
}

void CTavikMouseApp::ApplySettings(bool startUp) {
  LiveTargets targets(*this);
  velmora::app::ApplySettings(store_, targets, startUp, applied_);
}

void CTavikMouseApp::PreviewDelay(int milliseconds) { ::HC_SetDelay(milliseconds); }

void CTavikMouseApp::ShowAdvancedMenu() {
  using namespace velmora::app;
  if (AdvancedFor(win::EngineRecordsDefaultOutput()) == AdvancedAction::RepeaterWindow) {
    ::HC_AdvancedMenu();
    return;
  }
  // No repeater runs in this mode: say so instead of doing nothing.
  wchar_t text[1024] = {0};
  LoadStringW(instance, IDS_NO_REPEATER, text, 1024);
  MessageBoxW(GetActiveWindow(), text, velmora::contracts::kAppTitle, MB_OK | MB_ICONINFORMATION);
}

uint32_t CTavikMouseApp::OsMajorVersion() { return QueryOsMajorVersion(); }

void CTavikMouseApp::StopOutsideComponents() {
  if (hooksInstalled_) {
    ::ReleaseHMHook();
    hooksInstalled_ = false;
  }
  if (engineStarted_) {
    ::HC_End();
    engineStarted_ = false;
  }
}

int CTavikMouseApp::ExitInstance() {
  StopOutsideComponents();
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

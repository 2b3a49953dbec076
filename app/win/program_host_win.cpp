#include "app/win/program_host_win.h"

#include "app/core/resource_ids.h"
#include "app/core/sound_mode.h"
#include "app/win/sound_mode_win.h"
#include "contracts/names.h"
#include "engine/core/hapcore.h"
#include "hook/win/tkhook.h"
#include "mouse/win/mouse_win.h"

using namespace velmora::app;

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
  LiveTargets(ProgramHost& host, HWND hookWindow) : host_(host), hookWindow_(hookWindow) {}
  void SetHookData(int a, int b, int c, int d, int e, int f, int g) override {
    ::SetHMData(a, b, c, d, e, f, g);
  }
  void ReleaseHooks() override { ::ReleaseHMHook(); }
  void InstallHooks() override { ::InitHMHook(hookWindow_); }
  void EngineEnd() override { ::HC_End(); }
  void EngineInit(int mode) override { ::HC_Init(mode); }
  void EngineSetDelay(int ms) override { ::HC_SetDelay(ms); }
  void EngineSetVibStage(int v) override { ::HC_SetVibStage(v); }
  void EngineSetVibMode(int v) override { ::HC_SetVibMode(v); }
  void EngineSetAudioCapture(int v) override { ::HC_SetAudioCapture(v); }
  void SendReport(uint8_t c, uint8_t p1, uint8_t p2, uint8_t p3) override {
    host_.SendReport(c, p1, p2, p3);
  }
  uint32_t OsMajorVersion() override { return QueryOsMajorVersion(); }

 private:
  ProgramHost& host_;
  const HWND hookWindow_;
};

}  // namespace

ProgramHost::ProgramHost() : store_(registry_, RunningProgramPath()) {}

ProgramHost::~ProgramHost() = default;

void ProgramHost::OpenMouse() { mouse_ = velmora::mouse::CreateSystemMouseDevice(); }

void ProgramHost::StartEngine() {
  ::HC_Init(ReadOutputMode(store_, QueryOsMajorVersion()));
  engineStarted_ = true;
}

void ProgramHost::InstallHooks(HWND window) {
  hookWindow_ = window;
  ::InitHMHook(window);
  hooksInstalled_ = true;
}

void ProgramHost::SendReport(uint8_t command, uint8_t p1, uint8_t p2, uint8_t p3) {
  if (mouse_) mouse_->SendCommand(command, p1, p2, p3);
}

void ProgramHost::ApplySettings(bool startUp) {
  LiveTargets targets(*this, hookWindow_);
  velmora::app::ApplySettings(store_, targets, startUp, applied_);
}

void ProgramHost::PreviewDelay(int milliseconds) { ::HC_SetDelay(milliseconds); }

void ProgramHost::ShowAdvancedMenu() {
  if (AdvancedFor(win::EngineRecordsDefaultOutput()) == AdvancedAction::RepeaterWindow) {
    ::HC_AdvancedMenu();
    return;
  }
  // No repeater runs in this mode: say so instead of doing nothing.
  wchar_t text[1024] = {0};
  LoadStringW(instance_, IDS_NO_REPEATER, text, 1024);
  MessageBoxW(GetActiveWindow(), text, velmora::contracts::kAppTitle, MB_OK | MB_ICONINFORMATION);
}

uint32_t ProgramHost::OsMajorVersion() { return QueryOsMajorVersion(); }

void ProgramHost::StopOutsideComponents() {
  if (hooksInstalled_) {
    ::ReleaseHMHook();
    hooksInstalled_ = false;
  }
  if (engineStarted_) {
    ::HC_End();
    engineStarted_ = false;
  }
}

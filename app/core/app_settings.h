// app_settings.h: what the tray application applies from its settings, and
// the one place that pushes them to the hook library, the mouse and the
// engine in the order they expect.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/core/settings_store.h"
#include "mouse/core/report.h"

namespace velmora::app {

// Mouse report commands the application sends.
constexpr uint8_t kReportVibrate = mouse::ReportVibrate;
constexpr uint8_t kReportSettings = mouse::ReportSettings;

// The web and menu settings the main window's handlers and workers use. They
// are written on the user-interface thread and read by report workers, so
// each is a whole atomic value.
struct AppliedSettings {
  std::atomic<bool> master{false};
  std::atomic<bool> menuButton{false};  // always false in this version
  std::atomic<bool> hyperLink{false};
  std::atomic<bool> navigateWeb{false};
  std::atomic<int32_t> typeMenuButton{0};
  std::atomic<int32_t> typeHyperLink{0};
  std::atomic<int32_t> typeNavigateWeb{0};
  std::atomic<int32_t> detectionIntervalMs{200};
};

// Everything ApplySettings reaches outside the store.
class ApplyTargets {
 public:
  virtual ~ApplyTargets() = default;
  virtual void SetHookData(int master, int newWin, int closeWin, int resizeWin, int typeNew,
                           int typeClose, int typeResize) = 0;
  virtual void ReleaseHooks() = 0;
  virtual void InstallHooks() = 0;
  virtual void EngineEnd() = 0;
  virtual void EngineInit(int outputMode) = 0;
  virtual void EngineSetDelay(int milliseconds) = 0;
  virtual void EngineSetVibStage(int stage) = 0;
  virtual void EngineSetVibMode(int mode) = 0;
  virtual void EngineSetAudioCapture(int enable) = 0;
  virtual void SendReport(uint8_t command, uint8_t p1, uint8_t p2, uint8_t p3) = 0;
  virtual uint32_t OsMajorVersion() = 0;
};

// "AjudioOutputMode" with its OS-version default.
int32_t ReadOutputMode(SettingsStore& store, uint32_t osMajorVersion);

// Reads the settings and pushes them out. startUp false (after Apply on the
// sheet) also restarts the hooks and the engine between the settings report
// and the engine setters.
void ApplySettings(SettingsStore& store, ApplyTargets& targets, bool startUp,
                   AppliedSettings& applied);

}  // namespace velmora::app

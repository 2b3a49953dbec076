#include "app/core/app_settings.h"

#include "app/core/settings_table.h"
#include "mouse/core/report.h"

namespace velmora::app {

namespace {
int32_t Get(SettingsStore& s, SettingId id) { return ReadSetting(s, id); }
}  // namespace

int32_t ReadOutputMode(SettingsStore& store, uint32_t osMajorVersion) {
  const SettingRow& row = Setting(SettingId::kOutputMode);
  return store.GetSettingInt(row.section, row.name, DefaultOf(row, osMajorVersion));
}

void ApplySettings(SettingsStore& store, ApplyTargets& t, bool startUp, AppliedSettings& applied) {
  using S = SettingId;
  const int32_t master = Get(store, S::kEnableHaptic);
  applied.master = master != 0;
  (void)Get(store, S::kEnableMenuButton);  // stored and shown, never applied
  applied.menuButton = false;
  applied.hyperLink = Get(store, S::kEnableHyperLink) != 0;
  applied.navigateWeb = Get(store, S::kEnableNavigateWeb) != 0;
  applied.typeMenuButton = Get(store, S::kTypeMenuButton);
  applied.typeHyperLink = Get(store, S::kTypeHyperLink);
  applied.typeNavigateWeb = Get(store, S::kTypeNavigateWeb);

  const int32_t newWin = Get(store, S::kEnableNewWindow);
  const int32_t closeWin = Get(store, S::kEnableCloseWindow);
  const int32_t resizeWin = Get(store, S::kEnableResizeWindow);
  const int32_t typeNew = Get(store, S::kTypeNewWindow);
  const int32_t typeClose = Get(store, S::kTypeCloseWindow);
  const int32_t typeResize = Get(store, S::kTypeResizeWindow);
  t.SetHookData(master, newWin, closeWin, resizeWin, typeNew, typeClose, typeResize);

  const int32_t volume = Get(store, S::kHapticVolume);
  const int32_t rate = Get(store, S::kPolRate);
  // The report byte follows the values' truth and range, whatever the
  // registry holds: a damaged volume can never set the enabled or the test
  // bit, and a master switch of 2 is as much on here as everywhere else.
  const mouse::MouseReport settings = mouse::SettingsReport(master != 0, volume, rate, false);
  t.SendReport(settings[1], settings[2], settings[3], settings[4]);

  const int32_t delay = Get(store, S::kAudioDelay);
  const int32_t audioType = Get(store, S::kAudioType);
  const int32_t hapticDelay = Get(store, S::kHapticDelay);
  applied.detectionIntervalMs = DetectionIntervalMs(hapticDelay);

  if (!startUp) {
    t.ReleaseHooks();
    t.EngineEnd();
    t.EngineInit(ReadOutputMode(store, t.OsMajorVersion()));
    t.InstallHooks();
  }
  // A stored delay far out of range must not overflow; the engine clamps.
  t.EngineSetDelay(EngineDelayArgument(delay));
  t.EngineSetVibStage(volume);
  t.EngineSetVibMode(audioType);
  t.EngineSetAudioCapture(Get(store, S::kEnableAudio));
}

}  // namespace velmora::app

#include "app/app_settings.h"

#include "mouse/report.h"

namespace velmora::app {

namespace {
int32_t Get(SettingsStore& s, const wchar_t* name) {
  const SettingDef* d = FindSetting(name);
  return s.GetSettingInt(d->section, d->name, d->defaultValue);
}
}  // namespace

int32_t ReadOutputMode(SettingsStore& store, uint32_t osMajorVersion) {
  return store.GetSettingInt(kSectionHaptic, kOutputModeName, DefaultOutputMode(osMajorVersion));
}

void ApplySettings(SettingsStore& store, ApplyTargets& t, bool startUp, AppliedSettings& applied) {
  const int32_t master = Get(store, L"EnableHatic");
  applied.master = master != 0;
  (void)Get(store, L"EnableMenuButton");  // stored and shown, never applied
  applied.menuButton = false;
  applied.hyperLink = Get(store, L"EnableHyperLink") != 0;
  applied.navigateWeb = Get(store, L"EnableNavigateWeb") != 0;
  applied.typeMenuButton = Get(store, L"TypeMenuButton");
  applied.typeHyperLink = Get(store, L"TypeHyperLink");
  applied.typeNavigateWeb = Get(store, L"TypeNavigateWeb");

  const int32_t newWin = Get(store, L"EnableNewWindow");
  const int32_t closeWin = Get(store, L"EnableCloseWindow");
  const int32_t resizeWin = Get(store, L"EnableResizeWindow");
  const int32_t typeNew = Get(store, L"TypeNewWindow");
  const int32_t typeClose = Get(store, L"TypeCloseWindow");
  const int32_t typeResize = Get(store, L"TypeResizeWindow");
  t.SetHookData(master, newWin, closeWin, resizeWin, typeNew, typeClose, typeResize);

  const int32_t volume = Get(store, L"HapticVolume");
  const int32_t rate = Get(store, L"PolRate");
  // The report byte follows the values' truth and range, whatever the
  // registry holds: a damaged volume can never set the enabled or the test
  // bit, and a master switch of 2 is as much on here as everywhere else.
  const mouse::MouseReport settings = mouse::SettingsReport(master != 0, volume, rate, false);
  t.SendReport(settings[1], settings[2], settings[3], settings[4]);

  const int32_t delay = Get(store, L"AjudioDelay");
  const int32_t audioType = Get(store, L"AudioType");
  const int32_t hapticDelay = Get(store, L"HapticDelay");
  applied.detectionIntervalMs = static_cast<int32_t>((static_cast<int64_t>(hapticDelay) + 1) * 50);

  if (!startUp) {
    t.ReleaseHooks();
    t.EngineEnd();
    t.EngineInit(ReadOutputMode(store, t.OsMajorVersion()));
    t.InstallHooks();
  }
  // A stored delay far out of range must not overflow; the engine clamps.
  const int64_t delayMs = static_cast<int64_t>(delay) * 10;
  t.EngineSetDelay(delayMs > INT32_MAX ? INT32_MAX : delayMs < INT32_MIN ? INT32_MIN
                                                                          : static_cast<int>(delayMs));
  t.EngineSetVibStage(volume);
  t.EngineSetVibMode(audioType);
  t.EngineSetAudioCapture(Get(store, L"EnableAudio"));
}

}  // namespace velmora::app

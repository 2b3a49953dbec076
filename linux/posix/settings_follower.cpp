#include "linux/posix/settings_follower.h"

#include <string>

#include "linux/posix/app_streams.h"
#include "linux/posix/haptics.h"

namespace velmora::linux_haptics {

void SettingsFollower::Apply() {
  ApplySettings(settings_, values_);
  if (!reports_.SendSettings(settings_)) log_.Info("the settings report reached no mouse");
  capture_.SetApps(settings_.apps);
  capture_.SetActive(settings_.enabled);
  log_.Info(std::string("settings: enabled ") + SettingText(settings_, "enabled") + ", strength " +
            SettingText(settings_, "strength") + ", mode " + ModeName(settings_.mode) + ", delay " +
            SettingText(settings_, "delay") + (settings_.delayAuto ? "" : " ms") + ", polling rate " +
            SettingText(settings_, "polling-rate") + " Hz, apps " + ChoiceLine(settings_.apps));
  hold_.SetAuto(settings_.delayAuto);
}

void SettingsFollower::Reload() {
  Settings fresh;
  const SettingsResult r = LoadSettingsFor(cl_, fresh);
  if (!r.ok) {
    log_.Error(r.error + " (keeping the settings in use)");
    return;
  }
  log_.Info("re-reading the settings");
  settings_ = fresh;
  Apply();
}

}  // namespace velmora::linux_haptics

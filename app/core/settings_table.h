// settings_table.h: every registry setting of the tray application, once:
// its section, value name, default, range and the control of the settings
// sheet that shows it. The store is generic (section, name, default); the
// sheet model, ApplySettings and the Button page's slots read the rows here.
//
// Several value names are misspelt ("EnableHatic", "AjudioDelay",
// "AjudioOutputMode"): stored profiles carry them, so they stay as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/core/settings_store.h"
#include "engine/core/vibrate_for.h"

namespace velmora::app {

// One row per setting. The first nineteen are every "General" and "Haptic"
// value except "AjudioOutputMode", in the order ApplySettings reads them;
// then "AjudioOutputMode"; then the four values of an "AssignKey%d" section.
enum class SettingId : uint8_t {
  kEnableHaptic,
  kEnableMenuButton,
  kEnableHyperLink,
  kEnableNavigateWeb,
  kTypeMenuButton,
  kTypeHyperLink,
  kTypeNavigateWeb,
  kEnableNewWindow,
  kEnableCloseWindow,
  kEnableResizeWindow,
  kTypeNewWindow,
  kTypeCloseWindow,
  kTypeResizeWindow,
  kHapticVolume,
  kPolRate,
  kAudioDelay,
  kAudioType,
  kHapticDelay,
  kEnableAudio,
  kOutputMode,
  kKeyCtrl,
  kKeyAlt,
  kKeyShift,
  kKeyVKey,
};
constexpr size_t kSettingCount = static_cast<size_t>(SettingId::kKeyVKey) + 1;
// Rows 0..kAppliedSettingCount-1 are the ones ApplySettings reads.
constexpr size_t kAppliedSettingCount = static_cast<size_t>(SettingId::kEnableAudio) + 1;

// How the settings sheet shows a setting.
enum class ControlKind : uint8_t {
  kNone,    // not on the sheet as a control of its own (the key slots)
  kCheck,   // skinned checkbox: 0 / 1
  kList,    // drop-down list: its index is the value, min..max its entries
  kSlider,  // the volume slider, range min..max
};

struct SettingRow {
  SettingId id;
  const wchar_t* section;  // null: the "AssignKey%d" section of a button
  const wchar_t* name;
  // "AjudioOutputMode": the default of Windows 6 and later; the store's
  // DefaultOutputMode gives the one of the running system.
  int32_t defaultValue;
  int32_t min, max;
  int controlId;  // 0: none
  ControlKind control;
  bool hidden;       // the control stays hidden on its page
  bool vibrationType;  // a list of the vibration types "Hard", "Normal", "Soft"
};

extern const SettingRow kSettings[kSettingCount];
const SettingRow& Setting(SettingId id);
// The row of a value name (any section); null when unknown.
const SettingRow* FindSettingByName(const std::wstring& name);
// The row shown by control `controlId` of the page of `section`; null when
// none (ids repeat across pages).
const SettingRow* FindSettingByControl(const wchar_t* section, int controlId);

// Entries of a list (or positions of the slider).
int EntryCount(const SettingRow& row);
// The row's section; the "AssignKey%d" section of `button` for a key slot.
std::wstring SectionOf(const SettingRow& row, int button = 1);
// The row's default; "AjudioOutputMode" by the Windows major version.
int32_t DefaultOf(const SettingRow& row, uint32_t osMajorVersion);

// Reads and writes one setting through the store (a key slot's value in the
// section of `button`). Reads give the row's default; "AjudioOutputMode" is
// read with the running system's default by ReadOutputMode (app_settings.h).
int32_t ReadSetting(SettingsStore& store, SettingId id, int button = 1);
bool WriteSetting(SettingsStore& store, SettingId id, int32_t value, int button = 1);

// The sound delay: "AjudioDelay" is an index of steps of 10 ms.
constexpr int kAudioDelayStepMs = 10;
// The delay in milliseconds for a stored index, held within int's range
// whatever the registry holds (the engine clamps it further).
int AudioDelayMs(int32_t index);
// "Auto", the list's entry after the last: the engine follows the
// output's latency where it records the output itself.
constexpr int32_t kAudioDelayAuto = engine::kAutoDelayIndex;
// What HC_SetDelay is given for a stored index: HC_DELAY_AUTO for "Auto",
// else the milliseconds.
int EngineDelayArgument(int32_t index);

// "Vibrate for" (the tray menu, on the path without the driver): the
// "VibrateFor" text of the "Haptic" section; "All sound" when missing or
// damaged.
engine::VibrateFor ReadVibrateFor(SettingsStore& store);
bool WriteVibrateFor(SettingsStore& store, const engine::VibrateFor& choice);
// The menu/button detection interval: ("HapticDelay" + 1) x 50 ms.
int32_t DetectionIntervalMs(int32_t hapticDelay);

}  // namespace velmora::app

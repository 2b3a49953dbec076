#include "app/core/settings_table.h"

#include <cwchar>

#include "app/core/resource_ids.h"
#include "engine/core/hapcore.h"

namespace velmora::app {

namespace {
using S = SettingId;
using C = ControlKind;
constexpr const wchar_t* kG = kSectionGeneral;
constexpr const wchar_t* kH = kSectionHaptic;
constexpr bool kShown = false, kHidden = true;
constexpr bool kPlain = false, kTypes = true;
}  // namespace

constexpr SettingRow kSettings[kSettingCount] = {
    {S::kEnableHaptic, kG, L"EnableHatic", 1, 0, 1, IDC_ENABLE_HAPTIC, C::kCheck, kShown, kPlain},
    {S::kEnableMenuButton, kH, L"EnableMenuButton", 0, 0, 1, IDC_ENABLE_MENU_BUTTON, C::kCheck, kHidden, kPlain},
    {S::kEnableHyperLink, kH, L"EnableHyperLink", 1, 0, 1, IDC_ENABLE_HYPERLINK, C::kCheck, kShown, kPlain},
    {S::kEnableNavigateWeb, kH, L"EnableNavigateWeb", 0, 0, 1, IDC_ENABLE_NAVIGATE, C::kCheck, kShown, kPlain},
    {S::kTypeMenuButton, kH, L"TypeMenuButton", 0, 0, 2, IDC_TYPE_MENU_BUTTON, C::kList, kHidden, kTypes},
    {S::kTypeHyperLink, kH, L"TypeHyperLink", 0, 0, 2, IDC_TYPE_HYPERLINK, C::kList, kShown, kTypes},
    {S::kTypeNavigateWeb, kH, L"TypeNavigateWeb", 0, 0, 2, IDC_TYPE_NAVIGATE, C::kList, kShown, kTypes},
    {S::kEnableNewWindow, kH, L"EnableNewWindow", 0, 0, 1, IDC_ENABLE_NEW_WINDOW, C::kCheck, kShown, kPlain},
    {S::kEnableCloseWindow, kH, L"EnableCloseWindow", 0, 0, 1, IDC_ENABLE_CLOSE_WINDOW, C::kCheck, kShown, kPlain},
    {S::kEnableResizeWindow, kH, L"EnableResizeWindow", 0, 0, 1, IDC_ENABLE_RESIZE_WINDOW, C::kCheck, kShown, kPlain},
    {S::kTypeNewWindow, kH, L"TypeNewWindow", 0, 0, 2, IDC_TYPE_NEW_WINDOW, C::kList, kShown, kTypes},
    {S::kTypeCloseWindow, kH, L"TypeCloseWindow", 0, 0, 2, IDC_TYPE_CLOSE_WINDOW, C::kList, kShown, kTypes},
    {S::kTypeResizeWindow, kH, L"TypeResizeWindow", 0, 0, 2, IDC_TYPE_RESIZE_WINDOW, C::kList, kShown, kTypes},
    {S::kHapticVolume, kG, L"HapticVolume", 5, 0, 9, IDC_VOLUME, C::kSlider, kShown, kPlain},
    {S::kPolRate, kG, L"PolRate", 0, 0, 2, IDC_POLLING_RATE, C::kList, kShown, kPlain},
    {S::kAudioDelay, kH, L"AjudioDelay", 0, 0, kAudioDelayAuto, IDC_AUDIO_DELAY, C::kList, kShown, kPlain},
    {S::kAudioType, kH, L"AudioType", 1, 0, 2, IDC_AUDIO_MODE, C::kList, kShown, kPlain},
    {S::kHapticDelay, kH, L"HapticDelay", 3, 0, 6, IDC_DETECTION_DELAY, C::kList, kShown, kPlain},
    {S::kEnableAudio, kH, L"EnableAudio", 1, 0, 1, IDC_ENABLE_AUDIO, C::kCheck, kShown, kPlain},
    {S::kOutputMode, kH, L"AjudioOutputMode", 0, 0, 1, IDC_OUTPUT_MODE, C::kList, kHidden, kPlain},
    {S::kKeyCtrl, nullptr, L"Ctrl", 0, 0, 1, 0, C::kNone, kShown, kPlain},
    {S::kKeyAlt, nullptr, L"Alt", 0, 0, 1, 0, C::kNone, kShown, kPlain},
    {S::kKeyShift, nullptr, L"Shift", 0, 0, 1, 0, C::kNone, kShown, kPlain},
    {S::kKeyVKey, nullptr, L"VKey", 255, 0, 255, 0, C::kNone, kShown, kPlain},
};

// Each row sits at the index of its id, so Setting() is a plain lookup.
constexpr bool RowsInIdOrder() {
  for (size_t i = 0; i < kSettingCount; ++i)
    if (static_cast<size_t>(kSettings[i].id) != i) return false;
  return true;
}
static_assert(RowsInIdOrder(), "every row at the index of its id");

const SettingRow& Setting(SettingId id) { return kSettings[static_cast<size_t>(id)]; }

const SettingRow* FindSettingByName(const std::wstring& name) {
  for (const SettingRow& r : kSettings)
    if (name == r.name) return &r;
  return nullptr;
}

const SettingRow* FindSettingByControl(const wchar_t* section, int controlId) {
  if (!section || controlId == 0) return nullptr;
  for (const SettingRow& r : kSettings)
    if (r.controlId == controlId && r.section && std::wcscmp(r.section, section) == 0) return &r;
  return nullptr;
}

int EntryCount(const SettingRow& row) { return row.max - row.min + 1; }

std::wstring SectionOf(const SettingRow& row, int button) {
  return row.section ? std::wstring(row.section) : AssignKeySection(button);
}

int32_t DefaultOf(const SettingRow& row, uint32_t osMajorVersion) {
  return row.id == SettingId::kOutputMode ? DefaultOutputMode(osMajorVersion) : row.defaultValue;
}

int32_t ReadSetting(SettingsStore& store, SettingId id, int button) {
  const SettingRow& row = Setting(id);
  return store.GetSettingInt(SectionOf(row, button), row.name, row.defaultValue);
}

bool WriteSetting(SettingsStore& store, SettingId id, int32_t value, int button) {
  const SettingRow& row = Setting(id);
  return store.SetSettingInt(SectionOf(row, button), row.name, value);
}

int AudioDelayMs(int32_t index) {
  const int64_t ms = static_cast<int64_t>(index) * kAudioDelayStepMs;
  return ms > INT32_MAX ? INT32_MAX : ms < INT32_MIN ? INT32_MIN : static_cast<int>(ms);
}

int EngineDelayArgument(int32_t index) {
  return index == kAudioDelayAuto ? HC_DELAY_AUTO : AudioDelayMs(index);
}

engine::VibrateFor ReadVibrateFor(SettingsStore& store) {
  engine::VibrateFor c;
  // Missing or damaged: "All sound".
  engine::ParseRegistryText(store.GetSettingString(kSectionHaptic, contracts::kValueVibrateFor, L"all", 4096), c);
  return c;
}

bool WriteVibrateFor(SettingsStore& store, const engine::VibrateFor& choice) {
  return store.SetSettingString(kSectionHaptic, contracts::kValueVibrateFor, engine::RegistryText(choice));
}

int32_t DetectionIntervalMs(int32_t hapticDelay) {
  return static_cast<int32_t>((static_cast<int64_t>(hapticDelay) + 1) * 50);
}

}  // namespace velmora::app

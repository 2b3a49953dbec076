#include "app/sheet_model.h"

#include <cwchar>

namespace velmora::app {

const SheetButton kSheetButtons[5] = {
    {kIdTabGeneral, {30, 60, 233, 97}, 140, 141},
    {kIdTabHaptic, {233, 60, 405, 97}, 142, 143},
    {kIdTabButton, {405, 60, 613, 97}, 144, 145},
    {kIdSheetApply, {263, 420, 320, 460}, 133, 134},
    {kIdSheetClose, {320, 420, 377, 460}, 135, 136},
};

const SheetButton* FindSheetButton(int id) {
  for (const SheetButton& b : kSheetButtons)
    if (b.id == id) return &b;
  return nullptr;
}

std::optional<int> PageOfTab(int id) {
  if (id >= kIdTabGeneral && id <= kIdTabButton) return id - kIdTabGeneral;
  return std::nullopt;
}

int TabBitmap(int tabId, int activePage) {
  const SheetButton* b = FindSheetButton(tabId);
  auto page = PageOfTab(tabId);
  if (!b || !page) return 0;
  return *page == activePage ? b->selectedBitmap : b->normalBitmap;
}

Rect PagePlacement(int page, int w, int h) {
  if (page == kPageButton) return {40, 130, 40 + (w - 80), 130 + (h - 200)};
  return {40, 150, 40 + (w - 80), 150 + (h - 240)};
}

std::wstring FormatVersionLine(const std::wstring& product, uint32_t ms, uint32_t ls) {
  wchar_t buf[160];
  std::swprintf(buf, 160, L"%ls Ver %d.%02d.%04d", product.c_str(), static_cast<int>(ms >> 16),
                static_cast<int>(ms & 0xFFFF), static_cast<int>(ls));
  return buf;
}

std::vector<int> PageSet::PagesToSave() const {
  std::vector<int> out;
  for (int p = 0; p < kPageCount; ++p)
    if (created_[p]) out.push_back(p);
  return out;
}

int ListSelectionFor(int32_t stored, int entryCount) {
  return stored >= 0 && stored < entryCount ? stored : -1;
}

std::optional<int32_t> ListValueToStore(int selection, int entryCount) {
  if (selection < 0 || selection >= entryCount) return std::nullopt;
  return selection;
}

// ---- General ---------------------------------------------------------------

namespace {
int32_t Default(const wchar_t* name) {
  const SettingDef* d = FindSetting(name);
  return d ? d->defaultValue : 0;
}
}  // namespace

GeneralValues LoadGeneralPage(SettingsStore& store) {
  GeneralValues v;
  v.enableHaptic = store.GetSettingInt(kSectionGeneral, L"EnableHatic", Default(L"EnableHatic"));
  v.polRateSelection = ListSelectionFor(
      store.GetSettingInt(kSectionGeneral, L"PolRate", Default(L"PolRate")), kPollingRateEntries);
  v.volume = store.GetSettingInt(kSectionGeneral, L"HapticVolume", Default(L"HapticVolume"));
  v.autoStart = store.IsAutoStartRegistered();
  return v;
}

void SaveGeneralPage(SettingsStore& store, const GeneralValues& v) {
  store.SetSettingInt(kSectionGeneral, L"EnableHatic", v.enableHaptic);
  if (auto rate = ListValueToStore(v.polRateSelection, kPollingRateEntries))
    store.SetSettingInt(kSectionGeneral, L"PolRate", *rate);
  store.SetSettingInt(kSectionGeneral, L"HapticVolume", v.volume);
  store.SetAutoStart(v.autoStart);
}

uint8_t GeneralTestByte(int32_t enableHaptic, int32_t sliderPosition) {
  return static_cast<uint8_t>(((enableHaptic ? 1 : 0) << 7) + 0x40 + sliderPosition);
}

// ---- Haptic ----------------------------------------------------------------

const HapticControl kHapticControls[] = {
    {1012, L"EnableMenuButton", HapticControl::kCheck, 0, true, false},
    {1013, L"EnableNewWindow", HapticControl::kCheck, 0, false, false},
    {1014, L"EnableCloseWindow", HapticControl::kCheck, 0, false, false},
    {1026, L"EnableResizeWindow", HapticControl::kCheck, 0, false, false},
    {1020, L"EnableHyperLink", HapticControl::kCheck, 0, false, false},
    {1021, L"EnableNavigateWeb", HapticControl::kCheck, 0, false, false},
    {1024, L"EnableAudio", HapticControl::kCheck, 0, false, false},
    {1016, L"TypeMenuButton", HapticControl::kList, kTypeEntries, true, true},
    {1017, L"TypeNewWindow", HapticControl::kList, kTypeEntries, false, true},
    {1018, L"TypeCloseWindow", HapticControl::kList, kTypeEntries, false, true},
    {1019, L"TypeResizeWindow", HapticControl::kList, kTypeEntries, false, true},
    {1022, L"TypeHyperLink", HapticControl::kList, kTypeEntries, false, true},
    {1023, L"TypeNavigateWeb", HapticControl::kList, kTypeEntries, false, true},
    {1025, L"AudioType", HapticControl::kList, 3, false, false},
    {kIdAudioDelay, L"AjudioDelay", HapticControl::kList, kAudioDelayEntries, false, false},
    {1034, kOutputModeName, HapticControl::kList, 2, true, false},
    {kIdDetectionDelay, L"HapticDelay", HapticControl::kList, 7, false, false},
};
const size_t kHapticControlCount = sizeof kHapticControls / sizeof kHapticControls[0];

const HapticControl* FindHapticControl(int id) {
  for (const HapticControl& c : kHapticControls)
    if (c.id == id) return &c;
  return nullptr;
}

HapticValues LoadHapticPage(SettingsStore& store, uint32_t osMajorVersion) {
  HapticValues v;
  for (const HapticControl& c : kHapticControls) {
    const bool outputMode = std::wcscmp(c.name, kOutputModeName) == 0;
    const int32_t def = outputMode ? DefaultOutputMode(osMajorVersion) : Default(c.name);
    const int32_t stored = store.GetSettingInt(kSectionHaptic, c.name, def);
    v.push_back(c.kind == HapticControl::kCheck ? (stored != 0 ? 1 : 0)
                                                : ListSelectionFor(stored, c.entries));
  }
  return v;
}

void SaveHapticPage(SettingsStore& store, const HapticValues& v) {
  for (size_t i = 0; i < kHapticControlCount && i < v.size(); ++i) {
    const HapticControl& c = kHapticControls[i];
    if (c.kind == HapticControl::kCheck) {
      store.SetSettingInt(kSectionHaptic, c.name, v[i] ? 1 : 0);
    } else if (auto value = ListValueToStore(v[i], c.entries)) {
      store.SetSettingInt(kSectionHaptic, c.name, *value);
    }
  }
}

int MousePictureLeft(int pageWidth, int pictureWidth) { return (pageWidth - pictureWidth) / 2; }

}  // namespace velmora::app

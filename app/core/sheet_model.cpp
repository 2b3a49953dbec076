#include "app/core/sheet_model.h"

#include <cwchar>

namespace velmora::app {

const SheetButton kSheetButtons[5] = {
    {IDC_TAB_GENERAL, {30, 60, 233, 97}, IDB_TAB_GENERAL, IDB_TAB_GENERAL_SEL},
    {IDC_TAB_HAPTIC, {233, 60, 405, 97}, IDB_TAB_HAPTIC, IDB_TAB_HAPTIC_SEL},
    {IDC_TAB_BUTTON, {405, 60, 613, 97}, IDB_TAB_BUTTON, IDB_TAB_BUTTON_SEL},
    {IDC_SHEET_APPLY, {263, 420, 320, 460}, IDB_APPLY, IDB_APPLY_OVER},
    {IDC_SHEET_CLOSE, {320, 420, 377, 460}, IDB_CLOSE, IDB_CLOSE_OVER},
};

const SheetButton* FindSheetButton(int id) {
  for (const SheetButton& b : kSheetButtons)
    if (b.id == id) return &b;
  return nullptr;
}

Rect SheetButtonPlacement(int id, int w, int h) {
  const SheetButton* b = FindSheetButton(id);
  if (!b) return {0, 0, 0, 0};
  if (PageOfTab(id)) return b->rect;
  const int dx = (w - kSheetWidth) / 2, dy = h - kSheetHeight;
  return {b->rect.left + dx, b->rect.top + dy, b->rect.right + dx, b->rect.bottom + dy};
}

Size ClampSheetSize(int width, int height) {
  return {width < kSheetWidth ? kSheetWidth : width, height < kSheetHeight ? kSheetHeight : height};
}

std::optional<int> PageOfTab(int id) {
  if (id >= IDC_TAB_GENERAL && id <= IDC_TAB_BUTTON) return id - IDC_TAB_GENERAL;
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

bool DelayUnitShown(int delaySelection) { return delaySelection >= 0 && delaySelection < kAudioDelayAuto; }

std::optional<int32_t> ListValueToStore(int selection, int entryCount) {
  if (selection < 0 || selection >= entryCount) return std::nullopt;
  return selection;
}

ListFill ListFillOf(const SettingRow& row) {
  ListFill f;
  if (row.control != ControlKind::kList) return f;
  if (row.vibrationType) {
    f.stringIds = {IDS_TYPE_HARD, IDS_TYPE_NORMAL, IDS_TYPE_SOFT};
    return f;
  }
  switch (row.id) {
    case SettingId::kPolRate: f.captions = {L"125Hz", L"250Hz", L"500Hz"}; break;
    case SettingId::kAudioType: f.stringIds = {IDS_AUDIO_STATIC, IDS_AUDIO_NORMAL, IDS_AUDIO_DYNAMIC}; break;
    case SettingId::kAudioDelay:
      // The milliseconds of each index, "%d".
      for (int i = row.min; i < kAudioDelayAuto; ++i) f.captions.push_back(std::to_wstring(AudioDelayMs(i)));
      f.stringIds = {IDS_DELAY_AUTO};  // after the last: the pages add the texts after the captions
      break;
    case SettingId::kOutputMode: f.captions = {L"MME", L"KS"}; break;
    // These captions do not follow the applied interval, (index + 1) x 50 ms.
    case SettingId::kHapticDelay: f.captions = {L"50", L"150", L"200", L"250", L"300", L"350", L"400"}; break;
    default: break;
  }
  return f;
}

// ---- General ---------------------------------------------------------------

GeneralValues LoadGeneralPage(SettingsStore& store) {
  GeneralValues v;
  v.enableHaptic = ReadSetting(store, SettingId::kEnableHaptic);
  v.polRateSelection =
      ListSelectionFor(ReadSetting(store, SettingId::kPolRate), EntryCount(Setting(SettingId::kPolRate)));
  v.volume = ReadSetting(store, SettingId::kHapticVolume);
  v.autoStart = store.IsAutoStartRegistered();
  return v;
}

void SaveGeneralPage(SettingsStore& store, const GeneralValues& v) {
  WriteSetting(store, SettingId::kEnableHaptic, v.enableHaptic);
  if (auto rate = ListValueToStore(v.polRateSelection, EntryCount(Setting(SettingId::kPolRate))))
    WriteSetting(store, SettingId::kPolRate, *rate);
  WriteSetting(store, SettingId::kHapticVolume, v.volume);
  store.SetAutoStart(v.autoStart);
}

uint8_t GeneralTestByte(int32_t enableHaptic, int32_t sliderPosition) {
  return static_cast<uint8_t>(((enableHaptic ? 1 : 0) << 7) + 0x40 + sliderPosition);
}

// ---- Haptic ----------------------------------------------------------------

const SettingId kHapticPageSettings[] = {
    SettingId::kEnableMenuButton, SettingId::kEnableNewWindow,  SettingId::kEnableCloseWindow,
    SettingId::kEnableResizeWindow, SettingId::kEnableHyperLink, SettingId::kEnableNavigateWeb,
    SettingId::kEnableAudio,      SettingId::kTypeMenuButton,   SettingId::kTypeNewWindow,
    SettingId::kTypeCloseWindow,  SettingId::kTypeResizeWindow, SettingId::kTypeHyperLink,
    SettingId::kTypeNavigateWeb,  SettingId::kAudioType,        SettingId::kAudioDelay,
    SettingId::kOutputMode,       SettingId::kHapticDelay,
};
const size_t kHapticControlCount = sizeof kHapticPageSettings / sizeof kHapticPageSettings[0];

const SettingRow& HapticControlAt(size_t index) { return Setting(kHapticPageSettings[index]); }

std::optional<size_t> HapticControlIndex(int controlId) {
  for (size_t i = 0; i < kHapticControlCount; ++i)
    if (HapticControlAt(i).controlId == controlId) return i;
  return std::nullopt;
}

const SettingRow* FindHapticControl(int controlId) {
  auto i = HapticControlIndex(controlId);
  return i ? &HapticControlAt(*i) : nullptr;
}

HapticValues LoadHapticPage(SettingsStore& store, uint32_t osMajorVersion) {
  HapticValues v;
  for (size_t i = 0; i < kHapticControlCount; ++i) {
    const SettingRow& c = HapticControlAt(i);
    const int32_t stored = store.GetSettingInt(c.section, c.name, DefaultOf(c, osMajorVersion));
    v.push_back(c.control == ControlKind::kCheck ? (stored != 0 ? 1 : 0)
                                                 : ListSelectionFor(stored, EntryCount(c)));
  }
  return v;
}

void SaveHapticPage(SettingsStore& store, const HapticValues& v) {
  for (size_t i = 0; i < kHapticControlCount && i < v.size(); ++i) {
    const SettingRow& c = HapticControlAt(i);
    if (c.control == ControlKind::kCheck) {
      store.SetSettingInt(c.section, c.name, v[i] ? 1 : 0);
    } else if (auto value = ListValueToStore(v[i], EntryCount(c))) {
      store.SetSettingInt(c.section, c.name, *value);
    }
  }
}

int MousePictureLeft(int pageWidth, int pictureWidth) { return (pageWidth - pictureWidth) / 2; }

}  // namespace velmora::app

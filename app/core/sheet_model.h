// sheet_model.h: what the settings sheet and its three pages decide without
// drawing anything: where the pages and the sheet's buttons sit, which
// bitmap each tab shows, the version line, which controls hold which
// setting, and what Apply writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/resource_ids.h"
#include "app/core/settings_store.h"
#include "app/core/settings_table.h"

namespace velmora::app {

constexpr int kSheetWidth = 640;
constexpr int kSheetHeight = 480;

enum SheetPage { kPageGeneral = 0, kPageHaptic = 1, kPageButton = 2, kPageCount = 3 };

struct Rect {
  int left, top, right, bottom;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const Rect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

// The sheet's five bitmap buttons.
struct SheetButton {
  int id;
  Rect rect;
  int normalBitmap;    // shown while not selected (tabs) / the face (Apply, Close)
  int selectedBitmap;  // the selected tab / the face under the pointer
};
extern const SheetButton kSheetButtons[5];  // the three tabs, then Apply and Close
const SheetButton* FindSheetButton(int id);

// Where button `id` goes in a sheet window of the given size: the tabs stay
// where the table puts them; Apply and Close keep their distance from the
// sheet's bottom edge and from its middle, so the pages, which grow with the
// sheet, never cover them. At 640 x 480 every button is where the table says.
Rect SheetButtonPlacement(int id, int sheetWidth, int sheetHeight);
// The sheet is never smaller than its own size: below it the pages would
// shrink to nothing and the buttons would run into the tabs.
struct Size {
  int width, height;
};
Size ClampSheetSize(int width, int height);

// The tab's page (General's tab -> 0 ...), or nullopt for any other id.
std::optional<int> PageOfTab(int id);
// The bitmap tab `tabId` shows while `activePage` is the sheet's page.
int TabBitmap(int tabId, int activePage);

// Where a page goes in a sheet window of the given size.
Rect PagePlacement(int page, int sheetWidth, int sheetHeight);

// "%s Ver %d.%02d.%04d": the product, the high and the low word of the
// file version's most significant part, then its least significant part.
std::wstring FormatVersionLine(const std::wstring& product, uint32_t fileVersionMS,
                               uint32_t fileVersionLS);

// The pages created so far: only these save on Apply.
class PageSet {
 public:
  void MarkCreated(int page) { if (page >= 0 && page < kPageCount) created_[page] = true; }
  bool Created(int page) const { return page >= 0 && page < kPageCount && created_[page]; }
  std::vector<int> PagesToSave() const;

 private:
  bool created_[kPageCount] = {false, false, false};
};

// A drop-down list shows a stored index when it is one of its entries; any
// other stored value shows no selection (-1).
int ListSelectionFor(int32_t stored, int entryCount);
// The delay list's "ms" after it: for a number of milliseconds, not for
// "Auto" (nor for no selection).
bool DelayUnitShown(int delaySelection);
// What Apply may write for a list: its selection, or nothing when it has
// none, so that a value the list could not show stays as stored.
std::optional<int32_t> ListValueToStore(int selection, int entryCount);

// What a drop-down list holds: fixed captions, or the texts of string
// resources (loaded by the shell). Exactly one of the two is filled, with
// one entry per index of its setting.
struct ListFill {
  std::vector<std::wstring> captions;
  std::vector<int> stringIds;
};
ListFill ListFillOf(const SettingRow& row);

// ---- General page (dialog 132) ---------------------------------------------
struct GeneralValues {
  int32_t enableHaptic = 1;
  int polRateSelection = 0;  // -1: none
  int32_t volume = 5;
  bool autoStart = false;
};
GeneralValues LoadGeneralPage(SettingsStore& store);
// Writes "EnableHatic", "PolRate" (when selected), "HapticVolume", then sets
// or deletes the start-up entry.
void SaveGeneralPage(SettingsStore& store, const GeneralValues& v);
// Byte 2 of the Test button's settings report: the master bit, the test bit
// 0x40 and the slider position, as one byte.
uint8_t GeneralTestByte(int32_t enableHaptic, int32_t sliderPosition);

// ---- Haptic page (dialog 133) ----------------------------------------------
// Every control of the page that holds a setting, in the order Apply writes
// them.
extern const SettingId kHapticPageSettings[];
extern const size_t kHapticControlCount;
const SettingRow& HapticControlAt(size_t index);
// The index in kHapticPageSettings of the page's control `controlId`.
std::optional<size_t> HapticControlIndex(int controlId);
const SettingRow* FindHapticControl(int controlId);

// A value per control of kHapticPageSettings (same order). Checkboxes hold
// 0/1, lists their selection (-1 none).
using HapticValues = std::vector<int32_t>;
HapticValues LoadHapticPage(SettingsStore& store, uint32_t osMajorVersion);
void SaveHapticPage(SettingsStore& store, const HapticValues& v);

// ---- Button page (dialog 134) ----------------------------------------------
constexpr int kMousePictureTop = 30;
constexpr int kKeyReportGapMs = 200;
// The picture's left edge, centred in a page of this width.
int MousePictureLeft(int pageWidth, int pictureWidth);

}  // namespace velmora::app

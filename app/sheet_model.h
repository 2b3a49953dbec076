// sheet_model.h: what the settings sheet and its three pages decide without
// drawing anything: where the pages and the sheet's buttons sit, which
// bitmap each tab shows, the version line, which controls hold which
// setting, and what Apply writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/settings_store.h"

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
constexpr int kIdTabGeneral = 103, kIdTabHaptic = 104, kIdTabButton = 105;
constexpr int kIdSheetApply = 101, kIdSheetClose = 102;
constexpr int kIdApplyNow = 12321;  // the sheet's standard apply-now command
constexpr int kBitmapBackground = 131;
extern const SheetButton kSheetButtons[5];  // tabs 103-105, then Apply and Close
const SheetButton* FindSheetButton(int id);

// The tab's page (103 -> 0 ...), or nullopt for any other id.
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
// What Apply may write for a list: its selection, or nothing when it has
// none, so that a value the list could not show stays as stored.
std::optional<int32_t> ListValueToStore(int selection, int entryCount);

// ---- General page (dialog 132) ---------------------------------------------
constexpr int kIdAutoStart = 1002, kIdEnableHaptic = 1005, kIdVolumeSlider = 1006,
              kIdGeneralTest = 1007, kIdVersionLine = 1008, kIdPollingRate = 1027;
constexpr int kVolumeMax = 9;
constexpr int kPollingRateEntries = 3;  // "125Hz", "250Hz", "500Hz"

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
constexpr int kIdHapticTest = 1033, kIdHapticAdvanced = 1035;
constexpr int kIdAudioDelay = 1027, kIdDetectionDelay = 1031;
constexpr int kTypeEntries = 3;         // strings 135-137
constexpr int kAudioDelayEntries = 11;  // 0, 10 ... 100 ms
constexpr int kAudioDelayStepMs = 10;

struct HapticControl {
  int id;
  const wchar_t* name;  // setting in "Haptic"
  enum Kind { kCheck, kList } kind;
  int entries;          // list entries
  bool hidden;
  bool typeList;        // one of the six vibration-type lists
};
// Every control that holds a setting, in the order Apply writes them.
extern const HapticControl kHapticControls[];
extern const size_t kHapticControlCount;
const HapticControl* FindHapticControl(int id);

// A value per control of kHapticControls (same order). Checkboxes hold 0/1,
// lists their selection (-1 none).
using HapticValues = std::vector<int32_t>;
HapticValues LoadHapticPage(SettingsStore& store, uint32_t osMajorVersion);
void SaveHapticPage(SettingsStore& store, const HapticValues& v);

// ---- Button page (dialog 134) ----------------------------------------------
constexpr int kIdCurrent1 = 1037, kIdNewKey1 = 1038, kIdCurrent2 = 1039, kIdNewKey2 = 1040,
              kIdResetKeys = 1041, kIdMousePicture = 1034;
constexpr int kMousePictureTop = 30;
constexpr int kKeyReportGapMs = 200;
// The picture's left edge, centred in a page of this width.
int MousePictureLeft(int pageWidth, int pictureWidth);

}  // namespace velmora::app

// Where everything of the skinned wizard sits: button tables, caption and
// marker places, colours. Pixels in the client area of the parent.
#pragma once

#include <cstdint>

namespace velmora::installer {

struct ButtonSpec {
  int32_t id;            // command sent to the parent
  const wchar_t* bitmap; // resource name of the strip of four images
  int32_t left, top, right, bottom;
  const wchar_t* tooltip;  // empty: no tooltip
};

// Commands of the main window.
enum WizardCommand : int32_t {
  kCmdInstallDriver = 10001,
  kCmdInstallApp = 10002,
  kCmdAudioSetup = 10003,
  kCmdFinish = 10004,
  kCmdShowStages = 20001,
  kCmdPlayTestSound = 20002,
  kCmdShowOutputPage = 20003,
  kCmdShowAudioSetup = 20004,
  kCmdShowKsPage = 20005,
  kCmdRestart = 30000,
};
// Commands of the pages' own buttons.
enum PageCommand : int32_t { kPageConfirm = 2000, kPageTest = 2001, kPageNext = 2002, kPageConfig = 2003, kPageNo = 20012 };

inline constexpr ButtonSpec kWizardButtons[] = {{kCmdFinish, L"IDB_FINISHBT", 261, 396, 377, 423, L""}};
inline constexpr ButtonSpec kStageButtons[] = {
    {kCmdInstallDriver, L"IDB_STARTBT", 448, 43, 516, 73, L""},
    {kCmdInstallApp, L"IDB_STARTBT", 448, 91, 516, 121, L""},
    {kCmdAudioSetup, L"IDB_STARTBT", 448, 140, 516, 170, L""},
};
inline constexpr ButtonSpec kAudioSetupButtons[] = {
    {kPageNext, L"IDB_NEXTBT", 462, 192, 530, 221, L""},
    {kPageConfig, L"IDB_CONFIGBT", 350, 99, 488, 129, L""},
};
inline constexpr ButtonSpec kOutputButtons[] = {
    {kPageConfirm, L"IDB_CONFIMBT", 458, 180, 526, 210, L""},
    {kPageTest, L"IDB_TESTBT", 390, 123, 458, 153, L""},
};
inline constexpr ButtonSpec kKsButtons[] = {
    {kPageConfirm, L"IDB_CONFIMBT", 458, 43, 526, 73, L""},
    {kPageNext, L"IDB_NEXTBT", 462, 192, 530, 221, L""},
    // 12 pixels right of where it first stood, clear of the caption
    // "Audio Test" now that the captions keep off their markers.
    {kPageTest, L"IDB_TESTBT", 252, 93, 320, 123, L""},
    {kPageNext, L"IDB_YESBT", 330, 142, 398, 172, L""},
    {kPageNo, L"IDB_NOBT", 410, 142, 478, 172, L""},
};
// Button numbers within their tables.
enum { kOutputConfirmButton = 0, kOutputTestButton = 1 };
enum { kKsConfirmButton = 0, kKsNextButton = 1, kKsTestButton = 2, kKsYesButton = 3, kKsNoButton = 4 };

struct Point {
  int32_t x, y;
};
struct RectF {
  float x, y, width, height;
};

inline constexpr int32_t kWindowWidth = 640, kWindowHeight = 480;
inline constexpr Point kPageOrigin = {55, 129};
inline constexpr int32_t kPageWidth = 531, kPageHeight = 232;
inline constexpr Point kTitlePicture = {132, 66};
inline constexpr Point kMarkers[3] = {{31, 34}, {31, 84}, {31, 132}};
// The step captions start 7 pixels right of the markers (which end at
// 145), so a caption never touches its marker; they end before the Start
// buttons (448).
inline constexpr RectF kStageCaptionRects[3] = {{152, 48, 294, 30}, {152, 99, 294, 30}, {152, 147, 294, 30}};
inline constexpr RectF kKsTitleRect = {10, 10, 332, 30};
inline constexpr RectF kKsCaptionRects[3] = {{152, 48, 294, 30}, {152, 99, 294, 30}, {152, 146, 294, 30}};
inline constexpr RectF kOutputTitleRect = {10, 10, 302, 30};
inline constexpr RectF kOutputStatusRect = {30, 40, 500, 400};
// Without the loopback driver the audio page keeps the picture's top band
// (its title and help area) and writes what the mode does below it.
inline constexpr int32_t kAudioBandHeight = 44;
inline constexpr RectF kAudioModeTitleRect = {16, 52, 500, 24};
inline constexpr RectF kAudioModeTextRect = {16, 82, 440, 140};
// The help area of the audio setup picture: [250, 350) x [10, 40).
inline constexpr int32_t kHelpLeft = 250, kHelpRight = 350, kHelpTop = 10, kHelpBottom = 40;
// Combo boxes: left, top, right, bottom of the closed box.
inline constexpr int32_t kOutputCombo[4] = {30, 180, 400, 200};
inline constexpr int32_t kKsCombo[4] = {325, 46, 454, 66};
inline constexpr int32_t kComboDroppedWidth = 200;
// A drop-down list's window is as tall as the closed box and its opened
// list together (the common controls of the system's own version size the
// list themselves; the wizard does not ask for them, so that its dialogs
// and controls look and behave the same on every Windows): room for this
// many entries, fewer when the list holds fewer.
inline constexpr int32_t kComboListRows = 8;
inline constexpr int32_t ComboWindowHeight(int32_t fieldHeight, int32_t itemHeight) {
  return fieldHeight + kComboListRows * itemHeight + 2;  // the list's border
}

inline constexpr uint32_t kColourHighlighted = 0xFF000000;
inline constexpr uint32_t kColourPlain = 0xFF646464;
inline constexpr uint32_t kColourOutputTitle = 0xFFCC66CC;
inline constexpr uint32_t kColourPage = 0xFFFFFFFF;
inline constexpr wchar_t kCaptionFamily[] = L"Courier New";
inline constexpr float kCaptionPoints = 11.0f;
inline constexpr float kStatusPoints = 12.0f;

}  // namespace velmora::installer

#include "installer/win/pages_win.h"

#include <windowsx.h>

#include "contracts/names.h"
#include "installer/core/wizard_texts.h"
#include "installer/win/resource.h"
#include "installer/win/system_win.h"

namespace velmora::installer::win {
namespace {

namespace gp = Gdiplus::DllExports;

constexpr int kComboId = 1100;
constexpr UINT_PTR kTestTimer = 0;

const wchar_t* const kMarkerA[3] = {L"IMG_ST1_A", L"IMG_ST2_A", L"IMG_ST3_A"};
const wchar_t* const kMarkerB[3] = {L"IMG_ST1_B", L"IMG_ST2_B", L"IMG_ST3_B"};

// The three step markers: A for the step that is `current`, B for the others,
// each at the size of the first A picture.
void DrawMarkers(GpGraphics* g, int32_t current) {
  Pictures& p = WizardPictures();
  const SIZE size = PictureSize(p.markersA[0]);
  for (int k = 0; k < 3; ++k) {
    GpImage* picture = (k + 1 == current) ? p.markersA[k] : p.markersB[k];
    if (size.cx > 0) DrawPicture(g, picture, kMarkers[k].x, kMarkers[k].y, size, PictureSize(picture));
  }
}

HWND MakeCombo(HINSTANCE instance, HWND parent, const int32_t (&r)[4]) {
  HWND combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, r[0], r[1],
                               r[2] - r[0], r[3] - r[1], parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kComboId)),
                               instance, nullptr);
  if (combo == nullptr) return nullptr;
  SendMessageW(combo, CB_SETDROPPEDWIDTH, kComboDroppedWidth, 0);
  // Created at the closed box's height the opened list would have no room.
  const LRESULT field = SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  const LRESULT item = SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0);
  if (field > 0 && item > 0)
    SetWindowPos(combo, nullptr, 0, 0, r[2] - r[0], ComboWindowHeight(static_cast<int32_t>(field), static_cast<int32_t>(item)),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return combo;
}

void FillCombo(HWND combo, const DeviceList& list) {
  if (combo == nullptr) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const DeviceEntry& e : list) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name.c_str()));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

// The list entry of the combo box's selection, or null without one.
const DeviceEntry* Selected(HWND combo, const DeviceList& list) {
  const LRESULT sel = combo ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
  if (sel < 0 || static_cast<size_t>(sel) >= list.size()) return nullptr;
  return &list[static_cast<size_t>(sel)];
}

}  // namespace

void Pictures::FreeAll() {
  FreePicture(background);
  FreePicture(title);
  for (int k = 0; k < 3; ++k) {
    FreePicture(markersA[k]);
    FreePicture(markersB[k]);
  }
  FreePicture(audioSetup);
}

Pictures& WizardPictures() {
  static Pictures pictures;
  return pictures;
}

// ---- Page ----

void Page::CreatePage(const wchar_t* name) {
  HWND page = Create(context_.instance, IDD_PAGE, context_.wizard);
  if (page == nullptr) return;
  SetWindowTextW(page, name);
  SetWindowPos(page, nullptr, kPageOrigin.x, kPageOrigin.y, kPageWidth, kPageHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(page, SW_HIDE);
}

bool Page::OnDialogMessage(UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
  switch (msg) {
    case WM_INITDIALOG:
      OnCreate();
      result = FALSE;
      return true;
    case WM_COMMAND:
      // Only the image buttons' clicks; the combo box's notifications are not
      // commands of the page.
      if (HIWORD(wp) == 0 && LOWORD(wp) != kComboId) {
        OnCommand(LOWORD(wp));
        Repaint();
      }
      result = 0;
      return true;
    default:
      return false;
  }
}

int Page::Box(const wchar_t* text, UINT buttons) const { return MessageBoxW(Hwnd(), text, kCaption, buttons); }

// ---- StagePage ----

void StagePage::OnCreate() {
  Pictures& p = WizardPictures();
  for (int k = 0; k < 3; ++k) {
    if (p.markersA[k] == nullptr) p.markersA[k] = LoadPicture(context_.instance, kMarkerA[k]);
    if (p.markersB[k] == nullptr) p.markersB[k] = LoadPicture(context_.instance, kMarkerB[k]);
  }
  buttons_ = CreateButtons(context_.instance, Hwnd(), kStageButtons);
  stage_ = ComputeStage(context_.scan.LoopbackFound(), ReadSetupUiInstalled());
  UpdateStageButtons();
}

void StagePage::UpdateStageButtons() {
  for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->Show(static_cast<int32_t>(i) + 1 == stage_);
  Repaint();
}

void StagePage::OnCommand(int id) {
  switch (id) {
    case kCmdInstallDriver:
    case kCmdAudioSetup:
      ToWizard(id);
      break;
    case kCmdInstallApp:
      buttons_[1]->Show(false);
      ToWizard(id);
      break;
    default:
      break;
  }
}

void StagePage::DrawContent(GpGraphics* g) {
  ClearPage(g);
  gp::GdipSetTextRenderingHint(g, Gdiplus::TextRenderingHintAntiAliasGridFit);
  DrawMarkers(g, stage_);
  for (int k = 0; k < 3; ++k) DrawCaption(g, kStageCaptions[k], kStageCaptionRects[k], k + 1 == stage_);
}

// ---- AudioSetupPage ----

void AudioSetupPage::OnCreate() {
  Pictures& p = WizardPictures();
  if (p.audioSetup == nullptr) p.audioSetup = LoadPicture(context_.instance, L"IMG_AUDIOSET");
  buttons_ = CreateButtons(context_.instance, Hwnd(), kAudioSetupButtons);
}

void AudioSetupPage::ShowForMode() {
  if (buttons_.size() > 1) buttons_[1]->Show(!context_.withoutDriver);
  Repaint();
}

void AudioSetupPage::OnCommand(int id) {
  if (id == kPageNext) {
    if (context_.withoutDriver) {
      // Nothing to test or store: the set-up is done.
      ToWizard(Box(kTextAudioFinished, MB_YESNO) == IDYES ? IDOK : kCmdShowStages);
    } else if (context_.restartPending) {
      Box(kTextRestart);
      ToWizard(kCmdRestart);
    } else {
      ToWizard(kCmdShowOutputPage);
    }
  } else if (id == kPageConfig) {
    Launch(Hwnd(), L"rundll32.exe", IsVistaOrLater() ? kSoundSettingsVista : kSoundSettingsXp, SW_SHOWNORMAL);
  }
}

bool AudioSetupPage::OnDialogMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_LBUTTONUP) {
    const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
    if (x >= kHelpLeft && x < kHelpRight && y >= kHelpTop && y < kHelpBottom)
      LaunchMedia(Hwnd(), contracts::kMediaHelpPage, SW_HIDE);
    result = 0;
    return true;
  }
  if (msg == WM_MOUSEMOVE) {
    result = 0;
    return true;
  }
  return Page::OnDialogMessage(msg, wp, lp, result);
}

void AudioSetupPage::DrawContent(GpGraphics* g) {
  ClearPage(g);
  GpImage* picture = WizardPictures().audioSetup;
  if (!context_.withoutDriver) {
    DrawPicture(g, picture, 0, 0, PictureSize(picture), SIZE{ClientWidth(), ClientHeight()});
    return;
  }
  // Without the driver the picture's steps (make the loopback the default,
  // test the outputs) do not apply: only its band with the help area stays,
  // under it what this mode does.
  const SIZE band = {PictureSize(picture).cx, kAudioBandHeight};
  if (band.cx > 0) DrawPicture(g, picture, 0, 0, band, band);
  const bool korean = UserReadsKorean();
  gp::GdipSetTextRenderingHint(g, Gdiplus::TextRenderingHintClearTypeGridFit);
  DrawBodyText(g, InLanguage(kTitleAudioWithoutDriver, korean), kAudioModeTitleRect, korean, true);
  DrawBodyText(g, InLanguage(kTextAudioWithoutDriver, korean), kAudioModeTextRect, korean);
}

// ---- OutputDevicePage ----

void OutputDevicePage::OnCreate() {
  buttons_ = CreateButtons(context_.instance, Hwnd(), kOutputButtons);
  combo_ = MakeCombo(context_.instance, Hwnd(), kOutputCombo);
  FillCombo(combo_, context_.mmeDevices);
}

void OutputDevicePage::ResetToWaiting() {
  // A cycle still running ends here: the page starts over from Test.
  if (cycle_.State() == kOutputTesting) {
    KillTimer(Hwnd(), kTestTimer);
    context_.StopTestSound();
  }
  cycle_.Reset();
  ShowTest(true);
  Repaint();
}

void OutputDevicePage::OnCommand(int id) {
  if (id == kPageTest) {
    ShowTest(false);
    userChoice_.reset();
    const size_t first = cycle_.Start();
    SendMessageW(combo_, CB_SETCURSEL, first, 0);
    TestStep(first);
    SetTimer(Hwnd(), kTestTimer, kTestStepMs, nullptr);
  } else if (id == kPageConfirm) {
    const DeviceEntry* e = Selected(combo_, context_.mmeDevices);
    // The repeater plays what the loopback records: never into the loopback.
    if (e && IsLoopbackOutput(*e)) {
      Box(InLanguage(kTextLoopbackNotOutput, UserReadsKorean()));
      return;
    }
    if (e) WriteRepeaterValue(contracts::kValueMmeAudioIdx, static_cast<uint32_t>(e->index));
    if (Box(kTextAudioFinished, MB_YESNO) == IDYES)
      ToWizard(IDOK);
    else
      ToWizard(kCmdShowStages);
  }
}

void OutputDevicePage::TestStep(size_t position) {
  if (position >= context_.mmeDevices.size()) return;
  const DeviceEntry& entry = context_.mmeDevices[position];
  context_.StopTestSound();
  CloseRepeaters(0);
  Sleep(500);
  WriteRepeaterValue(contracts::kValueMmeAudioIdx, static_cast<uint32_t>(entry.index));
  nameUnderTest_ = entry.name;
  Repaint();
  // Held to this entry: silent where it is the loopback or plays into it,
  // so the tune is heard only on the device it names.
  context_.mmeRepeaterUsed = true;
  Launch(Hwnd(), contracts::kMmeRepeaterPath, contracts::kMmeRepeaterChosenOnly, SW_SHOW);
  Sleep(500);
  if (HWND repeater = FindWindowW(nullptr, contracts::kMmeRepeaterTitle))
    SendMessageW(repeater, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  context_.PlayTestSound();
}

void OutputDevicePage::OnTimer() {
  const auto next = cycle_.Tick(context_.mmeDevices.size());
  if (!next) {
    context_.StopTestSound();
    KillTimer(Hwnd(), kTestTimer);
    // The list leaves the last device tested for a real output.
    const LRESULT last = SendMessageW(combo_, CB_GETCURSEL, 0, 0);
    const size_t at = SelectionAfterTest(context_.mmeDevices, userChoice_, last < 0 ? 0 : static_cast<size_t>(last));
    SendMessageW(combo_, CB_SETCURSEL, at, 0);
    ShowTest(true);
    ShowConfirm(true);
    Repaint();
    return;
  }
  SendMessageW(combo_, CB_SETCURSEL, *next, 0);
  TestStep(*next);
}

bool OutputDevicePage::OnDialogMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // Only the user's own selections notify (the cycle's CB_SETCURSEL does not).
  if (msg == WM_COMMAND && LOWORD(wp) == kComboId && HIWORD(wp) == CBN_SELCHANGE && cycle_.State() == kOutputTesting) {
    const LRESULT sel = SendMessageW(combo_, CB_GETCURSEL, 0, 0);
    if (sel >= 0) userChoice_ = static_cast<size_t>(sel);
  }
  if (msg == WM_TIMER && wp == kTestTimer) {
    OnTimer();
    result = 0;
    return true;
  }
  return Page::OnDialogMessage(msg, wp, lp, result);
}

void OutputDevicePage::DrawContent(GpGraphics* g) {
  ClearPage(g);
  gp::GdipSetTextRenderingHint(g, Gdiplus::TextRenderingHintClearTypeGridFit);
  DrawColouredCaption(g, kOutputTitle, kOutputTitleRect, kColourOutputTitle);
  const std::wstring status = OutputStatusText(cycle_.State(), nameUnderTest_);
  if (!status.empty()) DrawStatusText(g, status.c_str(), kOutputStatusRect);
}

// ---- KsModePage ----

void KsModePage::OnCreate() {
  state_ = kKsChoose;
  buttons_ = CreateButtons(context_.instance, Hwnd(), kKsButtons);
  combo_ = MakeCombo(context_.instance, Hwnd(), kKsCombo);
  for (int b : {kKsTestButton, kKsYesButton, kKsNoButton}) buttons_[b]->Show(false);
}

void KsModePage::ResetToChoose() {
  state_ = kKsChoose;
  for (int b : {kKsTestButton, kKsYesButton, kKsNoButton}) buttons_[b]->Show(false);
  Repaint();
}

void KsModePage::FillDevices(const DeviceList& list) { FillCombo(combo_, list); }

void KsModePage::TestResult(bool streaming) {
  if (streaming) {
    Box(kTextKsWorking);
    state_ = kKsWorks;
    Repaint();
    buttons_[kKsTestButton]->Show(true);
    WriteRepeaterValue(contracts::kValueKsUse, 1);
  } else {
    Box(kTextKsNotWorking);
    WriteRepeaterValue(contracts::kValueKsUse, 0);
  }
}

void KsModePage::OnCommand(int id) {
  switch (id) {
    case kPageConfirm: {
      // Before the repeater has sent its list there is no selection: 0, the
      // repeater's "None".
      const DeviceEntry* e = Selected(combo_, context_.ksDevices);
      const uint32_t index = e ? static_cast<uint32_t>(e->index) : 0;
      CloseRepeaters(0);
      Sleep(1000);
      WriteRepeaterValue(contracts::kValueKsAudioIdx, index);
      Launch(Hwnd(), contracts::kKsRepeaterPath, L"/AutoStart", SW_HIDE);
      break;
    }
    case kPageTest:
      if (FindWindowW(nullptr, contracts::kKsRepeaterTitle) == nullptr) {
        Box(kTextRepeaterMissing);
        break;
      }
      context_.PlayTestSound();
      state_ = kKsTested;
      buttons_[kKsYesButton]->Show(true);
      buttons_[kKsNoButton]->Show(true);
      break;
    case kPageNext:  // Next and Yes
      ToWizard(kCmdShowOutputPage);
      break;
    case kPageNo:
      Box(kTextKsNotWorking);
      break;
    default:
      break;
  }
}

void KsModePage::DrawContent(GpGraphics* g) {
  ClearPage(g);
  gp::GdipSetTextRenderingHint(g, Gdiplus::TextRenderingHintClearTypeGridFit);
  DrawCaption(g, kKsTitle, kKsTitleRect, true);
  DrawMarkers(g, state_);
  for (int k = 0; k < 3; ++k) DrawCaption(g, kKsCaptions[k], kKsCaptionRects[k], k + 1 == state_);
}

}  // namespace velmora::installer::win

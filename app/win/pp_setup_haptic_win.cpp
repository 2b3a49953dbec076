#include "app/win/pp_setup_haptic_win.h"

#include <mmsystem.h>

#include <string>

#include "app/app_settings.h"
#include "app/win/resource.h"
#include "contracts/names.h"
#include "app/win/tavik_mouse_app_win.h"
#include "engine/hapcore.h"

using namespace velmora::app;
using namespace velmora::app::win;

namespace {

std::wstring LoadText(HINSTANCE instance, int id) {
  wchar_t buf[256] = {0};
  LoadStringW(instance, id, buf, 256);
  return buf;
}

// "delaytest.wav" beside the program.
std::wstring DelayTestSound() {
  wchar_t path[MAX_PATH] = {0};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p = path;
  const size_t slash = p.find_last_of(L"\\/");
  return (slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1)) + velmora::contracts::kDelayTestSound;
}

// The detection delay's captions (they do not follow the applied interval)
// and the output modes.
const wchar_t* const kDetectionDelayCaptions[] = {L"50", L"150", L"200", L"250", L"300", L"350", L"400"};
const wchar_t* const kOutputModes[] = {L"MME", L"KS"};

}  // namespace

CPPSetupHaptic::CPPSetupHaptic() : CPropertyPage(IDD_SETUP_HAPTIC) {}

CPPSetupHaptic::~CPPSetupHaptic() {
  if (boldFont_) DeleteObject(boldFont_);
}

BOOL CPPSetupHaptic::OnInitDialog() {
  // 1. Bold group captions: the caption's font, one unit taller, weight 700.
  LOGFONTW lf{};
  HFONT captionFont = reinterpret_cast<HFONT>(SendDlgItemMessageW(hwnd_, IDC_GROUP_WINDOW, WM_GETFONT, 0, 0));
  if (!captionFont) captionFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  if (GetObjectW(captionFont, sizeof lf, &lf)) {
    lf.lfHeight += lf.lfHeight < 0 ? -1 : 1;
    lf.lfWeight = FW_BOLD;
    boldFont_ = CreateFontIndirectW(&lf);
    for (int id : {IDC_GROUP_WINDOW, IDC_GROUP_INTERNET, IDC_GROUP_AUDIO})
      SendDlgItemMessageW(hwnd_, id, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), TRUE);
  }
  // 2. The seven skinned checkboxes, without a border.
  for (size_t i = 0; i < kHapticControlCount; ++i) {
    if (kHapticControls[i].kind != HapticControl::kCheck) continue;
    auto b = std::make_unique<CButtonST>();
    b->SubclassDlgItem(kHapticControls[i].id, hwnd_);
    b->SetBorder(false);
    b->SetTransparent(true);
    checks_.push_back(std::move(b));
  }
  // 3-4. The type lists, the mode, the two delays and the output mode.
  const std::wstring types[kTypeEntries] = {LoadText(instance_, IDS_TYPE_HARD),
                                            LoadText(instance_, IDS_TYPE_NORMAL),
                                            LoadText(instance_, IDS_TYPE_SOFT)};
  for (size_t i = 0; i < kHapticControlCount; ++i)
    if (kHapticControls[i].typeList)
      for (const std::wstring& t : types) AddListString(hwnd_, kHapticControls[i].id, t.c_str());
  for (int ms = 0; ms <= 100; ms += kAudioDelayStepMs)
    AddListString(hwnd_, kIdAudioDelay, std::to_wstring(ms).c_str());
  for (int id : {IDS_AUDIO_STATIC, IDS_AUDIO_NORMAL, IDS_AUDIO_DYNAMIC})
    AddListString(hwnd_, IDC_AUDIO_MODE, LoadText(instance_, id).c_str());
  for (const wchar_t* c : kDetectionDelayCaptions) AddListString(hwnd_, kIdDetectionDelay, c);
  for (const wchar_t* c : kOutputModes) AddListString(hwnd_, IDC_OUTPUT_MODE, c);
  // 5-6. The stored values.
  values_ = LoadHapticPage(theApp.Store(), QueryOsMajorVersion());
  UpdateData(false);
  return TRUE;
}

void CPPSetupHaptic::DoDataExchange(bool save) {
  for (size_t i = 0; i < kHapticControlCount && i < values_.size(); ++i) {
    const HapticControl& c = kHapticControls[i];
    if (c.kind == HapticControl::kCheck) {
      if (save) values_[i] = SendDlgItemMessageW(hwnd_, c.id, BM_GETCHECK, 0, 0) ? 1 : 0;
      else SendDlgItemMessageW(hwnd_, c.id, BM_SETCHECK, values_[i] ? 1 : 0, 0);
    } else {
      if (save) values_[i] = GetListSelection(hwnd_, c.id);
      else SetListSelection(hwnd_, c.id, values_[i]);
    }
  }
}

bool CPPSetupHaptic::OnCommand(int id, int code, HWND) {
  const HapticControl* c = FindHapticControl(id);
  if (c && c->typeList && code == CBN_SELCHANGE) {
    // The chosen vibration, once, as a preview.
    UpdateData(true);
    const int type = GetListSelection(hwnd_, id);
    if (type >= 0) theApp.SendReport(kReportVibrate, static_cast<uint8_t>(type), 0, 0);
    return true;
  }
  if (id == kIdHapticTest && code == BN_CLICKED) {
    UpdateData(true);
    const int index = GetListSelection(hwnd_, kIdAudioDelay);
    ::HC_SetDelay((index < 0 ? 0 : index) * kAudioDelayStepMs);
    // Asynchronous; a missing file plays the system's default sound.
    PlaySoundW(DelayTestSound().c_str(), nullptr, SND_FILENAME | SND_ASYNC);
    return true;
  }
  if (id == kIdHapticAdvanced && code == BN_CLICKED) {
    ::HC_AdvancedMenu();
    return true;
  }
  return false;
}

void CPPSetupHaptic::OnSize(int, int) {
  for (auto& b : checks_) {
    b->SetTransparent(true);
    b->DropSnapshot();
  }
}

void CPPSetupHaptic::OnDestroy() {
  if (boldFont_) {
    for (int id : {IDC_GROUP_WINDOW, IDC_GROUP_INTERNET, IDC_GROUP_AUDIO})
      SendDlgItemMessageW(hwnd_, id, WM_SETFONT, 0, FALSE);
    DeleteObject(boldFont_);
    boldFont_ = nullptr;
  }
}

void CPPSetupHaptic::OnApply() {
  UpdateData(true);
  SaveHapticPage(theApp.Store(), values_);
}

#include "app/win/pp_setup_haptic_win.h"

#include <mmsystem.h>

#include <string>

#include "app/core/app_settings.h"
#include "app/core/resource_ids.h"
#include "contracts/names.h"
#include "app/core/sheet_actions.h"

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

}  // namespace

CPPSetupHaptic::CPPSetupHaptic(SheetHost& host) : CPropertyPage(IDD_SETUP_HAPTIC, host) {}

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
    if (HapticControlAt(i).control != ControlKind::kCheck) continue;
    auto b = std::make_unique<CButtonST>();
    b->SubclassDlgItem(HapticControlAt(i).controlId, hwnd_);
    b->SetBorder(false);
    b->SetTransparent(true);
    checks_.push_back(std::move(b));
  }
  // 3-4. The type lists, the mode, the two delays and the output mode.
  for (size_t i = 0; i < kHapticControlCount; ++i) {
    const SettingRow& c = HapticControlAt(i);
    const ListFill fill = ListFillOf(c);
    for (const std::wstring& caption : fill.captions) AddListString(hwnd_, c.controlId, caption.c_str());
    for (int text : fill.stringIds) AddListString(hwnd_, c.controlId, LoadText(instance_, text).c_str());
  }
  // 5-6. The stored values.
  values_ = LoadHapticPage(host_.Store(), host_.OsMajorVersion());
  UpdateData(false);
  return TRUE;
}

void CPPSetupHaptic::DoDataExchange(bool save) {
  for (size_t i = 0; i < kHapticControlCount && i < values_.size(); ++i) {
    const SettingRow& c = HapticControlAt(i);
    if (c.control == ControlKind::kCheck) {
      if (save) values_[i] = SendDlgItemMessageW(hwnd_, c.controlId, BM_GETCHECK, 0, 0) ? 1 : 0;
      else SendDlgItemMessageW(hwnd_, c.controlId, BM_SETCHECK, values_[i] ? 1 : 0, 0);
    } else {
      if (save) values_[i] = GetListSelection(hwnd_, c.controlId);
      else SetListSelection(hwnd_, c.controlId, values_[i]);
    }
  }
  if (!save) ShowDelayUnit();
}

void CPPSetupHaptic::ShowDelayUnit() {
  ShowWindow(GetDlgItem(hwnd_, IDC_AUDIO_DELAY_UNIT),
             DelayUnitShown(GetListSelection(hwnd_, IDC_AUDIO_DELAY)) ? SW_SHOW : SW_HIDE);
}

bool CPPSetupHaptic::OnCommand(int id, int code, HWND) {
  const SettingRow* c = FindHapticControl(id);
  if (c && c->vibrationType && code == CBN_SELCHANGE) {
    // The chosen vibration, once, as a preview.
    UpdateData(true);
    PreviewVibrationType(host_, GetListSelection(hwnd_, id));
    return true;
  }
  if (id == IDC_AUDIO_DELAY && code == CBN_SELCHANGE) {
    ShowDelayUnit();
    return true;
  }
  if (id == IDC_HAPTIC_TEST && code == BN_CLICKED) {
    UpdateData(true);
    PreviewAudioDelay(host_, GetListSelection(hwnd_, IDC_AUDIO_DELAY));
    // Asynchronous; a missing file plays the system's default sound.
    PlaySoundW(DelayTestSound().c_str(), nullptr, SND_FILENAME | SND_ASYNC);
    return true;
  }
  if (id == IDC_ADVANCED && code == BN_CLICKED) {
    host_.ShowAdvancedMenu();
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
  SaveHapticPage(host_.Store(), values_);
}

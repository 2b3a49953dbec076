#include "app/win/pp_setup_haptic_win.h"

#include <mmsystem.h>

#include <string>

#include "app/app_settings.h"
#include "app/win/resource.h"
#include "app/win/tavik_mouse_app_win.h"
#include "engine/hapcore.h"

using namespace velmora::app;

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
  return (slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1)) + L"delaytest.wav";
}

// The detection delay's captions (they do not follow the applied interval)
// and the output modes.
const wchar_t* const kDetectionDelayCaptions[] = {L"50", L"150", L"200", L"250", L"300", L"350", L"400"};
const wchar_t* const kOutputModes[] = {L"MME", L"KS"};

}  // namespace

CPPSetupHaptic::CPPSetupHaptic() : CPropertyPage(IDD_SETUP_HAPTIC) {}

CPPSetupHaptic::~CPPSetupHaptic() {
  if (m_boldFont) DeleteObject(m_boldFont);
}

BOOL CPPSetupHaptic::OnInitDialog() {
  // 1. Bold group captions: the caption's font, one unit taller, weight 700.
  LOGFONTW lf{};
  HFONT captionFont = reinterpret_cast<HFONT>(SendDlgItemMessageW(m_hWnd, IDC_GROUP_WINDOW, WM_GETFONT, 0, 0));
  if (!captionFont) captionFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  if (GetObjectW(captionFont, sizeof lf, &lf)) {
    lf.lfHeight += lf.lfHeight < 0 ? -1 : 1;
    lf.lfWeight = FW_BOLD;
    m_boldFont = CreateFontIndirectW(&lf);
    for (int id : {IDC_GROUP_WINDOW, IDC_GROUP_INTERNET, IDC_GROUP_AUDIO})
      SendDlgItemMessageW(m_hWnd, id, WM_SETFONT, reinterpret_cast<WPARAM>(m_boldFont), TRUE);
  }
  // 2. The seven skinned checkboxes, without a border.
  for (size_t i = 0; i < kHapticControlCount; ++i) {
    if (kHapticControls[i].kind != HapticControl::kCheck) continue;
    auto b = std::make_unique<CButtonST>();
    b->SubclassDlgItem(kHapticControls[i].id, m_hWnd);
    b->SetBorder(false);
    b->SetTransparent(true);
    m_checks.push_back(std::move(b));
  }
  // 3-4. The type lists, the mode, the two delays and the output mode.
  const std::wstring types[kTypeEntries] = {LoadText(m_instance, IDS_TYPE_HARD),
                                            LoadText(m_instance, IDS_TYPE_NORMAL),
                                            LoadText(m_instance, IDS_TYPE_SOFT)};
  for (size_t i = 0; i < kHapticControlCount; ++i)
    if (kHapticControls[i].typeList)
      for (const std::wstring& t : types) AddListString(m_hWnd, kHapticControls[i].id, t.c_str());
  for (int ms = 0; ms <= 100; ms += kAudioDelayStepMs)
    AddListString(m_hWnd, kIdAudioDelay, std::to_wstring(ms).c_str());
  for (int id : {IDS_AUDIO_STATIC, IDS_AUDIO_NORMAL, IDS_AUDIO_DYNAMIC})
    AddListString(m_hWnd, IDC_AUDIO_MODE, LoadText(m_instance, id).c_str());
  for (const wchar_t* c : kDetectionDelayCaptions) AddListString(m_hWnd, kIdDetectionDelay, c);
  for (const wchar_t* c : kOutputModes) AddListString(m_hWnd, IDC_OUTPUT_MODE, c);
  // 5-6. The stored values.
  m_values = LoadHapticPage(theApp.Store(), QueryOsMajorVersion());
  UpdateData(false);
  return TRUE;
}

void CPPSetupHaptic::DoDataExchange(bool save) {
  for (size_t i = 0; i < kHapticControlCount && i < m_values.size(); ++i) {
    const HapticControl& c = kHapticControls[i];
    if (c.kind == HapticControl::kCheck) {
      if (save) m_values[i] = SendDlgItemMessageW(m_hWnd, c.id, BM_GETCHECK, 0, 0) ? 1 : 0;
      else SendDlgItemMessageW(m_hWnd, c.id, BM_SETCHECK, m_values[i] ? 1 : 0, 0);
    } else {
      if (save) m_values[i] = GetListSelection(m_hWnd, c.id);
      else SetListSelection(m_hWnd, c.id, m_values[i]);
    }
  }
}

bool CPPSetupHaptic::OnCommand(int id, int code, HWND) {
  const HapticControl* c = FindHapticControl(id);
  if (c && c->typeList && code == CBN_SELCHANGE) {
    // The chosen vibration, once, as a preview.
    UpdateData(true);
    const int type = GetListSelection(m_hWnd, id);
    if (type >= 0) theApp.SendReport(kReportVibrate, static_cast<uint8_t>(type), 0, 0);
    return true;
  }
  if (id == kIdHapticTest && code == BN_CLICKED) {
    UpdateData(true);
    const int index = GetListSelection(m_hWnd, kIdAudioDelay);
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
  for (auto& b : m_checks) {
    b->SetTransparent(true);
    b->DropSnapshot();
  }
}

void CPPSetupHaptic::OnDestroy() {
  if (m_boldFont) {
    for (int id : {IDC_GROUP_WINDOW, IDC_GROUP_INTERNET, IDC_GROUP_AUDIO})
      SendDlgItemMessageW(m_hWnd, id, WM_SETFONT, 0, FALSE);
    DeleteObject(m_boldFont);
    m_boldFont = nullptr;
  }
}

void CPPSetupHaptic::OnApply() {
  UpdateData(true);
  SaveHapticPage(theApp.Store(), m_values);
}

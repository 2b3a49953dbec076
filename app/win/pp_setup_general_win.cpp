#include "app/win/pp_setup_general_win.h"

#include <commctrl.h>

#include <vector>

#include "app/app_settings.h"
#include "app/win/resource.h"
#include "app/win/tavik_mouse_app_win.h"

using namespace velmora::app;

namespace {

// The version line from the program file's own version resource.
std::wstring VersionLine() {
  wchar_t path[MAX_PATH] = {0};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  uint32_t ms = 0, ls = 0;
  if (size) {
    std::vector<uint8_t> data(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    if (GetFileVersionInfoW(path, 0, size, data.data()) &&
        VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &len) && info) {
      ms = info->dwFileVersionMS;
      ls = info->dwFileVersionLS;
    }
  }
  return FormatVersionLine(velmora::contracts::kAppTitle, ms, ls);
}

const wchar_t* const kPollingRates[kPollingRateEntries] = {L"125Hz", L"250Hz", L"500Hz"};

}  // namespace

CPPSetupGeneral::CPPSetupGeneral() : CPropertyPage(IDD_SETUP_GENERAL) {}

BOOL CPPSetupGeneral::OnInitDialog() {
  m_autoStart.SubclassDlgItem(IDC_AUTO_START, m_hWnd);
  m_enableHaptic.SubclassDlgItem(IDC_ENABLE_HAPTIC, m_hWnd);
  m_autoStart.SetBorder(false);
  m_enableHaptic.SetBorder(false);
  m_autoStart.SetTransparent(true);
  m_enableHaptic.SetTransparent(true);
  m_volume.SubclassDlgItem(IDC_VOLUME, m_hWnd);
  SendDlgItemMessageW(m_hWnd, IDC_VOLUME, TBM_SETRANGE, FALSE, MAKELPARAM(0, kVolumeMax));
  m_test.SubclassDlgItem(IDC_GENERAL_TEST, m_hWnd);
  m_test.SetFaceBitmaps(m_instance, IDB_TEST_OVER, IDB_TEST);
  m_test.SetTransparent(true);
  SetWindowPos(m_test.GetSafeHwnd(), nullptr, 0, 0, 68, 30, SWP_NOMOVE | SWP_NOZORDER);
  SetDlgItemTextW(m_hWnd, IDC_VERSION_LINE, VersionLine().c_str());
  for (const wchar_t* rate : kPollingRates) AddListString(m_hWnd, IDC_POLLING_RATE, rate);

  m_values = LoadGeneralPage(theApp.Store());
  SendDlgItemMessageW(m_hWnd, IDC_VOLUME, TBM_SETPOS, TRUE, m_values.volume);
  UpdateData(false);
  return TRUE;
}

void CPPSetupGeneral::DoDataExchange(bool save) {
  if (save) {
    m_values.enableHaptic = SendDlgItemMessageW(m_hWnd, IDC_ENABLE_HAPTIC, BM_GETCHECK, 0, 0) ? 1 : 0;
    m_values.autoStart = SendDlgItemMessageW(m_hWnd, IDC_AUTO_START, BM_GETCHECK, 0, 0) != 0;
    m_values.polRateSelection = GetListSelection(m_hWnd, IDC_POLLING_RATE);
    m_values.volume = static_cast<int32_t>(SendDlgItemMessageW(m_hWnd, IDC_VOLUME, TBM_GETPOS, 0, 0));
  } else {
    SendDlgItemMessageW(m_hWnd, IDC_ENABLE_HAPTIC, BM_SETCHECK, m_values.enableHaptic ? 1 : 0, 0);
    SendDlgItemMessageW(m_hWnd, IDC_AUTO_START, BM_SETCHECK, m_values.autoStart ? 1 : 0, 0);
    SetListSelection(m_hWnd, IDC_POLLING_RATE, m_values.polRateSelection);
    SendDlgItemMessageW(m_hWnd, IDC_VOLUME, TBM_SETPOS, TRUE, m_values.volume);
  }
}

bool CPPSetupGeneral::OnCommand(int id, int code, HWND) {
  if (id == IDC_GENERAL_TEST && code == BN_CLICKED) {
    UpdateData(true);
    // A list with no selection tells the mouse the first rate.
    const int rate = m_values.polRateSelection < 0 ? 0 : m_values.polRateSelection;
    theApp.SendReport(kReportSettings, GeneralTestByte(m_values.enableHaptic, m_values.volume),
                      static_cast<uint8_t>(rate), 0);
    return true;
  }
  return false;
}

bool CPPSetupGeneral::OnNotify(NMHDR& hdr) {
  if (hdr.idFrom == IDC_HELP_LINK && (hdr.code == NM_CLICK || hdr.code == NM_RETURN)) {
    HWND sheet = GetParent(m_hWnd);
    if (HWND owner = GetWindow(sheet, GW_OWNER)) PostMessageW(owner, WM_COMMAND, ID_APP_HELP, 0);
    return true;
  }
  return false;
}

void CPPSetupGeneral::OnSize(int, int) {
  for (CButtonST* b : {&m_autoStart, &m_enableHaptic}) {
    b->SetTransparent(true);
    b->DropSnapshot();
  }
  m_test.DropSnapshot();
  m_volume.DropSnapshot();
}

void CPPSetupGeneral::OnApply() {
  UpdateData(true);
  SaveGeneralPage(theApp.Store(), m_values);
}

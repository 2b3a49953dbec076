#include "app/win/pp_setup_general_win.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/resource_ids.h"
#include "app/sheet_actions.h"
#include "contracts/names.h"

using namespace velmora::app;
using namespace velmora::app::win;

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

// The web line as wide as its text in the font it was given (any font the
// system substitutes), within the page: never cut, and no wider than what
// the user sees, so the hand pointer shows over the text only.
void FitLinkToText(HWND page, HWND link) {
  wchar_t raw[256] = {0};
  GetWindowTextW(link, raw, 256);
  std::wstring text;
  bool inTag = false;
  for (const wchar_t* c = raw; *c; ++c) {
    if (*c == L'<') inTag = true;
    else if (*c == L'>') inTag = false;
    else if (!inTag) text.push_back(*c);
  }
  SIZE extent{0, 0};
  if (HDC dc = GetDC(link)) {
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(link, WM_GETFONT, 0, 0)));
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(link, dc);
  }
  RECT r, client;
  GetWindowRect(link, &r);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
  GetClientRect(page, &client);
  int width = static_cast<int>(extent.cx) + 2;
  if (width > client.right - r.left) width = client.right - r.left;
  int height = r.bottom - r.top;
  if (extent.cy > height) height = static_cast<int>(extent.cy);
  if (width > 2) SetWindowPos(link, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

CPPSetupGeneral::CPPSetupGeneral(SheetHost& host) : CPropertyPage(IDD_SETUP_GENERAL, host) {}

BOOL CPPSetupGeneral::OnInitDialog() {
  autoStart_.SubclassDlgItem(IDC_AUTO_START, hwnd_);
  enableHaptic_.SubclassDlgItem(IDC_ENABLE_HAPTIC, hwnd_);
  autoStart_.SetBorder(false);
  enableHaptic_.SetBorder(false);
  autoStart_.SetTransparent(true);
  enableHaptic_.SetTransparent(true);
  volume_.SubclassDlgItem(IDC_VOLUME, hwnd_);
  SendDlgItemMessageW(hwnd_, IDC_VOLUME, TBM_SETRANGE, FALSE, MAKELPARAM(Setting(SettingId::kHapticVolume).min, Setting(SettingId::kHapticVolume).max));
  test_.SubclassDlgItem(IDC_GENERAL_TEST, hwnd_);
  test_.SetFaceBitmaps(instance_, IDB_TEST_OVER, IDB_TEST);
  test_.SetTransparent(true);
  SetWindowPos(test_.GetSafeHwnd(), nullptr, 0, 0, 68, 30, SWP_NOMOVE | SWP_NOZORDER);
  SetDlgItemTextW(hwnd_, IDC_VERSION_LINE, VersionLine().c_str());
  for (const std::wstring& rate : ListFillOf(Setting(SettingId::kPolRate)).captions)
    AddListString(hwnd_, IDC_POLLING_RATE, rate.c_str());

  if (HWND link = Item(IDC_HELP_LINK)) FitLinkToText(hwnd_, link);

  values_ = LoadGeneralPage(host_.Store());
  SendDlgItemMessageW(hwnd_, IDC_VOLUME, TBM_SETPOS, TRUE, values_.volume);
  UpdateData(false);
  return TRUE;
}

void CPPSetupGeneral::DoDataExchange(bool save) {
  if (save) {
    values_.enableHaptic = SendDlgItemMessageW(hwnd_, IDC_ENABLE_HAPTIC, BM_GETCHECK, 0, 0) ? 1 : 0;
    values_.autoStart = SendDlgItemMessageW(hwnd_, IDC_AUTO_START, BM_GETCHECK, 0, 0) != 0;
    values_.polRateSelection = GetListSelection(hwnd_, IDC_POLLING_RATE);
    values_.volume = static_cast<int32_t>(SendDlgItemMessageW(hwnd_, IDC_VOLUME, TBM_GETPOS, 0, 0));
  } else {
    SendDlgItemMessageW(hwnd_, IDC_ENABLE_HAPTIC, BM_SETCHECK, values_.enableHaptic ? 1 : 0, 0);
    SendDlgItemMessageW(hwnd_, IDC_AUTO_START, BM_SETCHECK, values_.autoStart ? 1 : 0, 0);
    SetListSelection(hwnd_, IDC_POLLING_RATE, values_.polRateSelection);
    SendDlgItemMessageW(hwnd_, IDC_VOLUME, TBM_SETPOS, TRUE, values_.volume);
  }
}

bool CPPSetupGeneral::OnCommand(int id, int code, HWND) {
  if (id == IDC_GENERAL_TEST && code == BN_CLICKED) {
    UpdateData(true);
    SendGeneralTest(host_, values_);
    return true;
  }
  return false;
}

bool CPPSetupGeneral::OnNotify(NMHDR& hdr) {
  if (hdr.idFrom == IDC_HELP_LINK && (hdr.code == NM_CLICK || hdr.code == NM_RETURN)) {
    HWND sheet = GetParent(hwnd_);
    if (HWND owner = GetWindow(sheet, GW_OWNER)) PostMessageW(owner, WM_COMMAND, ID_APP_HELP, 0);
    return true;
  }
  return false;
}

void CPPSetupGeneral::OnSize(int, int) {
  for (CButtonST* b : {&autoStart_, &enableHaptic_}) {
    b->SetTransparent(true);
    b->DropSnapshot();
  }
  test_.DropSnapshot();
  volume_.DropSnapshot();
}

void CPPSetupGeneral::OnApply() {
  UpdateData(true);
  SaveGeneralPage(host_.Store(), values_);
}

#include "app/win/pp_setup_general_win.h"

#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/app_settings.h"
#include "app/core/resource_ids.h"
#include "app/core/sheet_actions.h"
#include "app/core/sheet_model.h"
#include "contracts/names.h"

// The link control's ideal-size request (the same message as its ideal
// height with a SIZE to fill); not in every commctrl.h.
#ifndef LM_GETIDEALSIZE
#define LM_GETIDEALSIZE LM_GETIDEALHEIGHT
#endif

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

// The width and height of `text` in `font`.
SIZE TextExtent(HDC dc, HFONT font, const std::wstring& text) {
  SIZE extent{0, 0};
  HGDIOBJ old = SelectObject(dc, font);
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, old);
  return extent;
}

// The column after the last one `text` inks in `font`, drawn from x 0 into
// a canvas `width` wide (0 when nothing is inked).
int InkEnd(HDC ref, HFONT font, const std::wstring& text, int width, int height) {
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP canvas = CreateDIBSection(ref, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(ref);
  if (!canvas || !dc) {
    if (canvas) DeleteObject(canvas);
    if (dc) DeleteDC(dc);
    return 0;
  }
  HGDIOBJ oldBmp = SelectObject(dc, canvas), oldFont = SelectObject(dc, font);
  RECT all{0, 0, width, height};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  TextOutW(dc, 0, 0, text.c_str(), static_cast<int>(text.size()));
  GdiFlush();
  const uint32_t* px = static_cast<const uint32_t*>(bits);
  int end = 0;
  for (int y = 0; y < height; ++y)
    for (int x = width - 1; x >= end; --x)
      if ((px[static_cast<size_t>(y) * width + x] & 0xFFFFFF) != 0xFFFFFF) {
        end = x + 1;
        break;
      }
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBmp);
  DeleteDC(dc);
  DeleteObject(canvas);
  return end;
}

// The link control draws its link part in an underlined copy of the font it
// was given, clipped to the extent that font reports for the text. Some
// fonts ink past that extent (a hinted font drawn with wider advances than
// it reports: Liberation Sans under Wine loses the last letter of the web
// line so), so the link's text ends in as many no-break spaces as it takes
// for the clip to hold all of its ink. Returns the text shown, without its
// markup.
std::wstring KeepLinkInkInsideItsClip(HWND link, HFONT underlined) {
  wchar_t raw[256] = {0};
  GetWindowTextW(link, raw, 256);
  std::wstring markup(raw), text;
  bool inTag = false;
  for (wchar_t c : markup) {
    if (c == L'<') inTag = true;
    else if (c == L'>') inTag = false;
    else if (!inTag) text.push_back(c);
  }
  HDC dc = GetDC(link);
  if (!dc) return text;
  constexpr wchar_t kNoBreakSpace = 0x00A0;
  int added = 0;
  for (; added < 8; ++added) {
    const SIZE extent = TextExtent(dc, underlined, text);
    if (extent.cx <= 0 || InkEnd(dc, underlined, text, extent.cx + 64, extent.cy) <= extent.cx) break;
    text.push_back(kNoBreakSpace);
  }
  ReleaseDC(link, dc);
  if (added > 0) {
    const size_t close = markup.rfind(L"</a>");
    markup.insert(close == std::wstring::npos ? markup.size() : close, std::wstring(added, kNoBreakSpace));
    SetWindowTextW(link, markup.c_str());
  }
  return text;
}

// The room the web line's text needs in the fonts it is drawn in (the plain
// font, the underlined copy the link part is drawn in, and the layout the
// control itself makes of it when asked for its ideal size): the largest.
SIZE LinkTextExtent(HWND link, int room) {
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(link, WM_GETFONT, 0, 0));
  if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HFONT underlined = nullptr;
  LOGFONTW lf{};
  if (GetObjectW(font, sizeof lf, &lf) == sizeof lf) {
    lf.lfUnderline = TRUE;
    underlined = CreateFontIndirectW(&lf);
  }
  SIZE need{0, 0};
  auto grow = [&need](SIZE s) {
    if (s.cx > need.cx) need.cx = s.cx;
    if (s.cy > need.cy) need.cy = s.cy;
  };
  const std::wstring text = KeepLinkInkInsideItsClip(link, underlined ? underlined : font);
  if (HDC dc = GetDC(link)) {
    grow(TextExtent(dc, font, text));
    if (underlined) grow(TextExtent(dc, underlined, text));
    ReleaseDC(link, dc);
  }
  if (underlined) DeleteObject(underlined);
  SIZE ideal{0, 0};
  if (SendMessageW(link, LM_GETIDEALSIZE, static_cast<WPARAM>(room), reinterpret_cast<LPARAM>(&ideal)) > 0) grow(ideal);
  return need;
}

// The web line as wide and as tall as its text in the font it was given
// (any font the system substitutes), within the page at its smallest (the
// sheet places it after this, at the sheet's size or larger): never cut,
// and no wider than what the user sees, so the hand pointer shows over the
// text only. A font taller than the page was laid out for puts the line
// below the page's edge, where the page would cut it: it moves up to the
// edge.
void FitLinkToText(HWND page, HWND link) {
  RECT r;
  GetWindowRect(link, &r);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
  const Rect smallest = PagePlacement(kPageGeneral, kSheetWidth, kSheetHeight);
  const RECT client{0, 0, smallest.Width(), smallest.Height()};
  const int room = client.right - r.left;
  const SIZE need = LinkTextExtent(link, room);
  if (need.cx <= 0) return;
  int width = static_cast<int>(need.cx) + 2;
  if (width > room) width = room;
  int height = r.bottom - r.top;
  if (need.cy > height) height = static_cast<int>(need.cy);
  int top = r.top;
  if (top + height > client.bottom) top = client.bottom - height > 0 ? client.bottom - height : 0;
  SetWindowPos(link, nullptr, r.left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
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

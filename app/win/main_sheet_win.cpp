#include "app/win/main_sheet_win.h"

#include "app/win/resource.h"
#include "app/win/skin_reflect_win.h"
#include "app/win/tavik_mouse_app_win.h"
#include "contracts/names.h"

using namespace velmora::app;
using namespace velmora::app::win;

namespace {
// Caption, system menu, sizing frame, minimise and maximise boxes, modal
// frame; and the modal-frame extended style.
constexpr LONG_PTR kFrameStyles = 0x00CF0080;
constexpr LONG_PTR kFrameExStyles = WS_EX_DLGMODALFRAME;

// The skinned buttons drop their hover look when the sheet is deactivated.
BOOL CALLBACK TellDeactivated(HWND child, LPARAM) {
  SendMessageW(child, kReflectDeactivate, 0, 0);
  return TRUE;
}
}  // namespace

CTKMainSheet::CTKMainSheet() = default;

CTKMainSheet::~CTKMainSheet() {
  if (m_hWnd) DestroyWindow(m_hWnd);
  if (m_background) DeleteObject(m_background);
}

CPropertyPage* CTKMainSheet::Page(int index) {
  switch (index) {
    case kPageGeneral: return &m_general;
    case kPageHaptic: return &m_haptic;
    case kPageButton: return &m_button;
  }
  return nullptr;
}

INT_PTR CTKMainSheet::DoModal(HINSTANCE instance, HWND owner) {
  m_instance = instance;
  m_done = false;
  m_result = IDCANCEL;
  if (!CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_MAIN_SHEET), owner, DialogProc,
                          reinterpret_cast<LPARAM>(this)))
    return -1;
  const bool ownerWasEnabled = owner && !EnableWindow(owner, FALSE);
  ShowWindow(m_hWnd, SW_SHOW);
  SetForegroundWindow(m_hWnd);
  MSG msg;
  while (!m_done) {
    const BOOL r = GetMessageW(&msg, nullptr, 0, 0);
    if (r == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop ends too
      break;
    }
    if (r == -1) break;
    CPropertyPage* page = Page(m_active);
    if (page && page->GetSafeHwnd() && page->PreTranslateMessage(msg)) continue;
    if (IsDialogMessageW(m_hWnd, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  ShowWindow(m_hWnd, SW_HIDE);
  // The pages (and the Button page's keyboard hook) go with the window.
  DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
  return m_result;
}

void CTKMainSheet::EndSheet(INT_PTR result) {
  m_result = result;
  m_done = true;
  PostMessageW(m_hWnd, WM_NULL, 0, 0);  // wakes the loop
}

INT_PTR CALLBACK CTKMainSheet::DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  CTKMainSheet* self;
  if (msg == WM_INITDIALOG) {
    self = reinterpret_cast<CTKMainSheet*>(lp);
    self->m_hWnd = dlg;
    SetWindowLongPtrW(dlg, DWLP_USER, lp);
  } else {
    self = reinterpret_cast<CTKMainSheet*>(GetWindowLongPtrW(dlg, DWLP_USER));
  }
  if (!self) return FALSE;
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(dlg, DWLP_USER, 0);
    return FALSE;
  }
  return self->OnMessage(msg, wp, lp);
}

INT_PTR CTKMainSheet::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  INT_PTR reflected = 0;
  if (ReflectToControl(m_hWnd, msg, wp, lp, &reflected)) return reflected;
  switch (msg) {
    case WM_INITDIALOG:
      OnInitDialog();
      return TRUE;
    case WM_ERASEBKGND:
      EraseBackground(reinterpret_cast<HDC>(wp));
      return DialogResult(m_hWnd, TRUE);
    case WM_SIZE:
      // The picture stretches with the sheet: all of it is drawn again.
      InvalidateRect(m_hWnd, nullptr, TRUE);
      LayoutPages();
      return TRUE;
    case WM_LBUTTONDOWN:
      // The background is the caption: the user drags the sheet by it.
      ReleaseCapture();
      SendMessageW(m_hWnd, WM_NCLBUTTONDOWN, HTCAPTION, lp);
      return TRUE;
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) EnumChildWindows(m_hWnd, TellDeactivated, 0);
      return FALSE;
    case WM_COMMAND:
      return OnCommand(LOWORD(wp)) ? TRUE : FALSE;
    case WM_CLOSE:
      EndSheet(IDCANCEL);
      return TRUE;
  }
  return FALSE;
}

void CTKMainSheet::OnInitDialog() {
  SetWindowTextW(m_hWnd, velmora::contracts::kAppTitle);
  // 1. The background.
  m_background = static_cast<HBITMAP>(LoadImageW(m_instance, MAKEINTRESOURCEW(IDB_SHEET_BACKGROUND),
                                                 IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  // 2. No caption or frame.
  SetWindowLongPtrW(m_hWnd, GWL_STYLE, GetWindowLongPtrW(m_hWnd, GWL_STYLE) & ~kFrameStyles);
  SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) & ~kFrameExStyles);
  // 3. The standard tab control and buttons stay hidden.
  for (int id : {IDC_SHEET_TAB, IDOK, IDCANCEL, IDC_APPLY_NOW})
    if (HWND h = GetDlgItem(m_hWnd, id)) ShowWindow(h, SW_HIDE);
  // 4. 640 x 480 where it stands.
  SetWindowPos(m_hWnd, nullptr, 0, 0, kSheetWidth, kSheetHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
  // 5. The five skinned buttons.
  for (int i = 0; i < 5; ++i) {
    const SheetButton& b = kSheetButtons[i];
    RECT r{b.rect.left, b.rect.top, b.rect.right, b.rect.bottom};
    m_buttons[i].Create(L"", r, m_hWnd, b.id);
    m_buttons[i].SetTransparent(true);
    if (!PageOfTab(b.id)) m_buttons[i].SetFaceBitmaps(m_instance, b.selectedBitmap, b.normalBitmap);
  }
  // 6. The first page and its tab.
  SetActivePage(kPageGeneral);
}

void CTKMainSheet::EraseBackground(HDC dc) {
  RECT client;
  GetClientRect(m_hWnd, &client);
  if (!m_background) {
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    return;
  }
  BITMAP bm{};
  GetObjectW(m_background, sizeof bm, &bm);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, m_background);
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

bool CTKMainSheet::OnCommand(int id) {
  if (auto page = PageOfTab(id)) {
    SetActivePage(*page);
    return true;
  }
  switch (id) {
    case kIdSheetApply:
      OnApply();
      return true;
    case kIdSheetClose:
      PostMessageW(m_hWnd, WM_COMMAND, IDCANCEL, 0);
      return true;
    case kIdApplyNow:
      ApplyNow();
      return true;
    case IDCANCEL:
      EndSheet(IDCANCEL);
      return true;
    case IDOK:
      // Enter in a page: the sheet saves only through its own Apply.
      return true;
  }
  return false;
}

void CTKMainSheet::SetActivePage(int index) {
  CPropertyPage* page = Page(index);
  if (!page) return;
  if (!page->GetSafeHwnd()) {
    if (!page->Create(m_instance, m_hWnd)) return;
    m_created.MarkCreated(index);
  }
  m_active = index;
  LayoutPages();
  for (int p = 0; p < kPageCount; ++p)
    if (CPropertyPage* other = Page(p); other->GetSafeHwnd() && p != index)
      ShowWindow(other->GetSafeHwnd(), SW_HIDE);
  ShowWindow(page->GetSafeHwnd(), SW_SHOW);
  SetTabBitmaps();
}

void CTKMainSheet::LayoutPages() {
  RECT w;
  GetWindowRect(m_hWnd, &w);
  for (int p = 0; p < kPageCount; ++p) {
    HWND h = Page(p)->GetSafeHwnd();
    if (!h) continue;
    const velmora::app::Rect r = PagePlacement(p, w.right - w.left, w.bottom - w.top);
    SetWindowPos(h, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The sheet's own buttons show the picture at their place again.
  for (CButtonST& b : m_buttons) b.DropSnapshot();
}

void CTKMainSheet::SetTabBitmaps() {
  for (int i = 0; i < 5; ++i) {
    const int id = kSheetButtons[i].id;
    if (!PageOfTab(id)) continue;
    const int bitmap = TabBitmap(id, m_active);
    m_buttons[i].SetFaceBitmaps(m_instance, bitmap, bitmap);
  }
}

void CTKMainSheet::ApplyNow() {
  for (int p : m_created.PagesToSave())
    if (Page(p)->GetSafeHwnd()) Page(p)->OnApply();
}

void CTKMainSheet::OnApply() {
  SendMessageW(m_hWnd, WM_COMMAND, kIdApplyNow, 0);
  LayoutPages();
  HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  theApp.ApplySettings(false);
  SetCursor(old);
  LayoutPages();
}

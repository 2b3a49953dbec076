#include "app/win/main_sheet_win.h"

#include "app/core/resource_ids.h"
#include "app/win/skin_reflect_win.h"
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

CTKMainSheet::CTKMainSheet(SheetHost& host)
    : host_(host), general_(host), haptic_(host), button_(host) {}

CTKMainSheet::~CTKMainSheet() {
  if (hwnd_) DestroyWindow(hwnd_);
  if (background_) DeleteObject(background_);
}

CPropertyPage* CTKMainSheet::Page(int index) {
  switch (index) {
    case kPageGeneral: return &general_;
    case kPageHaptic: return &haptic_;
    case kPageButton: return &button_;
  }
  return nullptr;
}

INT_PTR CTKMainSheet::DoModal(HINSTANCE instance, HWND owner) {
  instance_ = instance;
  done_ = false;
  result_ = IDCANCEL;
  if (!CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_MAIN_SHEET), owner, DialogProc,
                          reinterpret_cast<LPARAM>(this)))
    return -1;
  const bool ownerWasEnabled = owner && !EnableWindow(owner, FALSE);
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  MSG msg;
  while (!done_) {
    const BOOL r = GetMessageW(&msg, nullptr, 0, 0);
    if (r == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop ends too
      break;
    }
    if (r == -1) break;
    CPropertyPage* page = Page(active_);
    if (page && page->GetSafeHwnd() && page->PreTranslateMessage(msg)) continue;
    if (IsDialogMessageW(hwnd_, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  ShowWindow(hwnd_, SW_HIDE);
  // The pages (and the Button page's keyboard hook) go with the window.
  DestroyWindow(hwnd_);
  hwnd_ = nullptr;
  return result_;
}

void CTKMainSheet::EndSheet(INT_PTR result) {
  result_ = result;
  done_ = true;
  PostMessageW(hwnd_, WM_NULL, 0, 0);  // wakes the loop
}

INT_PTR CALLBACK CTKMainSheet::DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  CTKMainSheet* self;
  if (msg == WM_INITDIALOG) {
    self = reinterpret_cast<CTKMainSheet*>(lp);
    self->hwnd_ = dlg;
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
  if (ReflectToControl(hwnd_, msg, wp, lp, &reflected)) return reflected;
  switch (msg) {
    case WM_INITDIALOG:
      OnInitDialog();
      return TRUE;
    case WM_ERASEBKGND:
      EraseBackground(reinterpret_cast<HDC>(wp));
      return DialogResult(hwnd_, TRUE);
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      if (!(pos->flags & SWP_NOSIZE)) {
        const Size size = ClampSheetSize(pos->cx, pos->cy);
        pos->cx = size.width;
        pos->cy = size.height;
      }
      return FALSE;
    }
    case WM_SIZE:
      // The picture stretches with the sheet: all of it is drawn again.
      InvalidateRect(hwnd_, nullptr, TRUE);
      LayoutPages();
      return TRUE;
    case WM_LBUTTONDOWN:
      // The background is the caption: the user drags the sheet by it.
      ReleaseCapture();
      SendMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, lp);
      return TRUE;
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) EnumChildWindows(hwnd_, TellDeactivated, 0);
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
  SetWindowTextW(hwnd_, velmora::contracts::kAppTitle);
  // 1. The background.
  background_ = static_cast<HBITMAP>(LoadImageW(instance_, MAKEINTRESOURCEW(IDB_SHEET_BACKGROUND),
                                                 IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  // 2. No caption or frame.
  SetWindowLongPtrW(hwnd_, GWL_STYLE, GetWindowLongPtrW(hwnd_, GWL_STYLE) & ~kFrameStyles);
  SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) & ~kFrameExStyles);
  // 3. The standard tab control and buttons stay hidden.
  for (int id : {IDC_SHEET_TAB, IDOK, IDCANCEL, IDC_APPLY_NOW})
    if (HWND h = GetDlgItem(hwnd_, id)) ShowWindow(h, SW_HIDE);
  // 4. 640 x 480 where it stands.
  SetWindowPos(hwnd_, nullptr, 0, 0, kSheetWidth, kSheetHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
  // 5. The five skinned buttons.
  for (int i = 0; i < 5; ++i) {
    const SheetButton& b = kSheetButtons[i];
    RECT r{b.rect.left, b.rect.top, b.rect.right, b.rect.bottom};
    buttons_[i].Create(L"", r, hwnd_, b.id);
    buttons_[i].SetTransparent(true);
    if (!PageOfTab(b.id)) buttons_[i].SetFaceBitmaps(instance_, b.selectedBitmap, b.normalBitmap);
  }
  // 6. The first page and its tab.
  SetActivePage(kPageGeneral);
}

void CTKMainSheet::EraseBackground(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  if (!background_) {
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    return;
  }
  BITMAP bm{};
  GetObjectW(background_, sizeof bm, &bm);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, background_);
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
    case IDC_SHEET_APPLY:
      OnApply();
      return true;
    case IDC_SHEET_CLOSE:
      PostMessageW(hwnd_, WM_COMMAND, IDCANCEL, 0);
      return true;
    case IDC_APPLY_NOW:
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
    if (!page->Create(instance_, hwnd_)) return;
    created_.MarkCreated(index);
  }
  active_ = index;
  LayoutPages();
  for (int p = 0; p < kPageCount; ++p)
    if (CPropertyPage* other = Page(p); other->GetSafeHwnd() && p != index)
      ShowWindow(other->GetSafeHwnd(), SW_HIDE);
  ShowWindow(page->GetSafeHwnd(), SW_SHOW);
  SetTabBitmaps();
}

void CTKMainSheet::LayoutPages() {
  RECT w;
  GetWindowRect(hwnd_, &w);
  for (int p = 0; p < kPageCount; ++p) {
    HWND h = Page(p)->GetSafeHwnd();
    if (!h) continue;
    const velmora::app::Rect r = PagePlacement(p, w.right - w.left, w.bottom - w.top);
    SetWindowPos(h, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Apply and Close follow the bottom edge, above the pages; all five show
  // the picture at their place again.
  for (int i = 0; i < 5; ++i) {
    const velmora::app::Rect r =
        SheetButtonPlacement(kSheetButtons[i].id, w.right - w.left, w.bottom - w.top);
    if (HWND h = buttons_[i].GetSafeHwnd())
      SetWindowPos(h, HWND_TOP, r.left, r.top, r.Width(), r.Height(), SWP_NOACTIVATE);
    buttons_[i].DropSnapshot();
  }
}

void CTKMainSheet::SetTabBitmaps() {
  for (int i = 0; i < 5; ++i) {
    const int id = kSheetButtons[i].id;
    if (!PageOfTab(id)) continue;
    const int bitmap = TabBitmap(id, active_);
    buttons_[i].SetFaceBitmaps(instance_, bitmap, bitmap);
  }
}

void CTKMainSheet::ApplyNow() {
  for (int p : created_.PagesToSave())
    if (Page(p)->GetSafeHwnd()) Page(p)->OnApply();
}

void CTKMainSheet::OnApply() {
  SendMessageW(hwnd_, WM_COMMAND, IDC_APPLY_NOW, 0);
  LayoutPages();
  HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  host_.ReapplySettings();
  SetCursor(old);
  LayoutPages();
}

#include "app/win/property_page_win.h"

#include <commctrl.h>

#include "app/win/skin_reflect_win.h"

using namespace velmora::app::win;

namespace {
BOOL CALLBACK FreePicture(HWND child, LPARAM) {
  wchar_t cls[16] = {0};
  GetClassNameW(child, cls, 16);
  if (lstrcmpiW(cls, L"Static") == 0 &&
      (GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP) {
    if (HGDIOBJ old = reinterpret_cast<HGDIOBJ>(SendMessageW(child, STM_SETIMAGE, IMAGE_BITMAP, 0)))
      DeleteObject(old);
  }
  return TRUE;
}
}  // namespace

bool CPropertyPage::Create(HINSTANCE instance, HWND sheet) {
  instance_ = instance;
  return CreateDialogParamW(instance, MAKEINTRESOURCEW(templateId_), sheet, DialogProc,
                            reinterpret_cast<LPARAM>(this)) != nullptr;
}

INT_PTR CALLBACK CPropertyPage::DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  CPropertyPage* self;
  if (msg == WM_INITDIALOG) {
    self = reinterpret_cast<CPropertyPage*>(lp);
    self->hwnd_ = dlg;
    SetWindowLongPtrW(dlg, DWLP_USER, lp);
  } else {
    self = reinterpret_cast<CPropertyPage*>(GetWindowLongPtrW(dlg, DWLP_USER));
  }
  if (!self) return FALSE;
  INT_PTR r = self->OnMessage(msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(dlg, DWLP_USER, 0);
    self->hwnd_ = nullptr;
  }
  return r;
}

INT_PTR CPropertyPage::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  INT_PTR reflected = 0;
  if (ReflectToControl(hwnd_, msg, wp, lp, &reflected)) return reflected;
  switch (msg) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case WM_DRAWITEM:
      return OnDrawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lp)) ? DialogResult(hwnd_, TRUE) : FALSE;
    case WM_ERASEBKGND:
      // The sheet's picture is the page's background.
      PaintParentBackground(hwnd_, reinterpret_cast<HDC>(wp));
      return DialogResult(hwnd_, TRUE);
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<INT_PTR>(
          OnCtlColorStatic(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp)));
    case WM_COMMAND:
      return OnCommand(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp)) ? TRUE : FALSE;
    case WM_NOTIFY:
      return OnNotify(*reinterpret_cast<NMHDR*>(lp)) ? TRUE : FALSE;
    case WM_SIZE:
      OnSize(LOWORD(lp), HIWORD(lp));
      return TRUE;
    case WM_DESTROY:
      OnDestroy();
      // The picture controls keep the bitmaps they loaded from the template
      // when they go; take them back and free them.
      EnumChildWindows(hwnd_, FreePicture, 0);
      return TRUE;
  }
  return FALSE;
}

HBRUSH CPropertyPage::OnCtlColorStatic(HDC dc, HWND control) {
  wchar_t cls[32] = {0};
  GetClassNameW(control, cls, 32);
  // Read-only edits keep their white; the slider draws its own background.
  if (lstrcmpiW(cls, L"Edit") == 0 || lstrcmpiW(cls, TRACKBAR_CLASSW) == 0) return nullptr;
  SetBkMode(dc, TRANSPARENT);
  return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

namespace velmora::app::win {

void SetListSelection(HWND page, int id, int index) {
  SendDlgItemMessageW(page, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int GetListSelection(HWND page, int id) {
  return static_cast<int>(SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0));
}

void AddListString(HWND page, int id, const wchar_t* text) {
  SendDlgItemMessageW(page, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

}  // namespace velmora::app::win

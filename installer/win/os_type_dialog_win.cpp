#include "installer/win/os_type_dialog_win.h"

#include "installer/win/resource.h"

namespace velmora::installer::win {

bool OsTypeDialog::OnMessage(UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
  switch (msg) {
    case WM_INITDIALOG: {
      CheckRadioButton(Hwnd(), IDC_OS32, IDC_OS64, IDC_OS32);
      RECT area, r;
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
      GetWindowRect(Hwnd(), &r);
      const int w = r.right - r.left, h = r.bottom - r.top;
      SetWindowPos(Hwnd(), nullptr, area.left + (area.right - area.left - w) / 2,
                   area.top + (area.bottom - area.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      result = TRUE;
      return true;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        chose64_ = IsDlgButtonChecked(Hwnd(), IDC_OS64) == BST_CHECKED;
        EndDialog(Hwnd(), IDOK);
      }
      result = 0;
      return true;  // everything else, IDCANCEL included, is ignored
    case WM_CLOSE:
      result = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace velmora::installer::win

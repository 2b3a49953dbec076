#include "app/win/main_sheet_win.h"

#include <commctrl.h>

#include "app/win/resource.h"
#include "contracts/names.h"

INT_PTR CTKMainSheet::DoModal(HINSTANCE instance, HWND owner) {
  INT_PTR r = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN_SHEET), owner, DialogProc,
                              reinterpret_cast<LPARAM>(this));
  hwnd_ = nullptr;
  return r;
}

INT_PTR CALLBACK CTKMainSheet::DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* self = reinterpret_cast<CTKMainSheet*>(lp);
      self->hwnd_ = dlg;
      SetWindowLongPtrW(dlg, DWLP_USER, lp);
      SetWindowTextW(dlg, velmora::contracts::kAppTitle);
      SetForegroundWindow(dlg);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDCANCEL || LOWORD(wp) == IDOK) {
        EndDialog(dlg, LOWORD(wp));
        return TRUE;
      }
      break;
    case WM_NOTIFY: {
      // The link opens the maker's page, as the tray menu's "Help" does.
      auto* hdr = reinterpret_cast<NMHDR*>(lp);
      if (hdr->idFrom == IDC_HELP_LINK && (hdr->code == NM_CLICK || hdr->code == NM_RETURN)) {
        if (HWND owner = GetWindow(dlg, GW_OWNER)) PostMessageW(owner, WM_COMMAND, ID_APP_HELP, 0);
        return TRUE;
      }
      break;
    }
    case WM_CLOSE:
      EndDialog(dlg, IDCANCEL);
      return TRUE;
  }
  return FALSE;
}

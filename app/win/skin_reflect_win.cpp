#include "app/win/skin_reflect_win.h"

#include <commctrl.h>

namespace velmora::app::win {

bool ReflectToControl(HWND dialog, UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) {
  switch (msg) {
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      if (dis->CtlType != ODT_BUTTON || !dis->hwndItem) return false;
      if (!SendMessageW(dis->hwndItem, kReflectDrawItem, wp, lp)) return false;
      *result = DialogResult(dialog, TRUE);
      return true;
    }
    case WM_CTLCOLORBTN: {
      LRESULT brush = SendMessageW(reinterpret_cast<HWND>(lp), kReflectCtlColorBtn, wp, lp);
      if (!brush) return false;
      *result = static_cast<INT_PTR>(brush);  // colour messages return the brush itself
      return true;
    }
    case WM_COMMAND:
      // The control sees its own notification first; the dialog still acts
      // on it afterwards.
      if (lp) SendMessageW(reinterpret_cast<HWND>(lp), kReflectCommand, wp, lp);
      return false;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lp);
      if (hdr->code != static_cast<UINT>(NM_CUSTOMDRAW) || !hdr->hwndFrom) return false;
      const LRESULT answer = SendMessageW(hdr->hwndFrom, kReflectNotify, wp, lp);
      if (answer == 0) return false;
      *result = DialogResult(dialog, answer & ~kReflectAnswered);
      return true;
    }
  }
  return false;
}

void PaintParentBackground(HWND child, HDC dc) {
  HWND parent = GetParent(child);
  if (!parent) return;
  POINT origin{0, 0};
  MapWindowPoints(child, parent, &origin, 1);
  POINT old;
  OffsetViewportOrgEx(dc, -origin.x, -origin.y, &old);
  SendMessageW(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  SetViewportOrgEx(dc, old.x, old.y, nullptr);
}

}  // namespace velmora::app::win

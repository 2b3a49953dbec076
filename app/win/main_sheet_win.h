// CTKMainSheet: the settings sheet, titled "velmora Mouse". In this build it
// is a placeholder with a Close button (IDCANCEL); the pages come later.
#pragma once

#include <windows.h>

class CTKMainSheet {
 public:
  // Runs the sheet modally. The calling thread keeps dispatching the frame's
  // messages meanwhile. Returns the dialog's result (IDCANCEL when closed).
  INT_PTR DoModal(HINSTANCE instance, HWND owner);
  HWND GetSafeHwnd() const { return hwnd_; }
  HWND CancelButton() const { return hwnd_ ? GetDlgItem(hwnd_, IDCANCEL) : nullptr; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
  HWND hwnd_ = nullptr;
};

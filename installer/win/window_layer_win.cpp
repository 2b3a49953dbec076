#include "installer/win/window_layer_win.h"

namespace velmora::installer::win {

INT_PTR DialogWindow::RunModal(HINSTANCE instance, int resource, HWND owner) {
  return DialogBoxParamW(instance, MAKEINTRESOURCEW(resource), owner, &DialogWindow::Proc,
                         reinterpret_cast<LPARAM>(this));
}

HWND DialogWindow::Create(HINSTANCE instance, int resource, HWND parent) {
  return CreateDialogParamW(instance, MAKEINTRESOURCEW(resource), parent, &DialogWindow::Proc,
                            reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK DialogWindow::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  DialogWindow* self;
  if (msg == WM_INITDIALOG) {
    self = reinterpret_cast<DialogWindow*>(lp);
    SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    self->hwnd_ = hwnd;
  } else {
    self = reinterpret_cast<DialogWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  }
  if (self == nullptr) return FALSE;  // the messages before WM_INITDIALOG
  LRESULT result = 0;
  const bool handled = self->OnMessage(msg, wp, lp, result);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    self->hwnd_ = nullptr;
  }
  if (!handled) return FALSE;
  if (msg == WM_INITDIALOG) return static_cast<INT_PTR>(result);
  SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
  return TRUE;
}

}  // namespace velmora::installer::win

// The wizard's own small windowing layer: a dialog from a template whose
// messages go to one object, modal or as a child page.
#pragma once

#include <windows.h>

namespace velmora::installer::win {

class DialogWindow {
 public:
  DialogWindow() = default;
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;
  virtual ~DialogWindow() = default;

  HWND Hwnd() const { return hwnd_; }
  // A modal dialog; returns the value it ended with.
  INT_PTR RunModal(HINSTANCE instance, int resource, HWND owner);
  // A modeless dialog (the pages, as children of `parent`).
  HWND Create(HINSTANCE instance, int resource, HWND parent);

 protected:
  // True when the message is handled; `result` is its answer (for
  // WM_INITDIALOG: whether the system should set the focus).
  virtual bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) = 0;

 private:
  static INT_PTR CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  HWND hwnd_ = nullptr;
};

}  // namespace velmora::installer::win

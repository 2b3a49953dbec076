#include "repeater/win/tray_win.h"

#include "repeater/win/resource.h"

namespace velmora::repeater {

#if !defined(_WIN64)
static_assert(NOTIFYICONDATAA_V3_SIZE == 504, "the tray icon record of the 32-bit program is 504 bytes");
#endif

void RepeaterTray::Describe(HWND owner, HINSTANCE instance, HICON icon, UINT callbackMessage, const char* tip) {
  nid_.cbSize = NOTIFYICONDATAA_V3_SIZE;
  nid_.hWnd = owner;
  nid_.uID = 0;
  nid_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  nid_.uCallbackMessage = callbackMessage;
  nid_.hIcon = icon;
  lstrcpynA(nid_.szTip, tip, sizeof nid_.szTip);
  menu_ = LoadMenuA(instance, MAKEINTRESOURCEA(IDM_TRAY));
}

void RepeaterTray::Destroy() {
  if (menu_) DestroyMenu(menu_);
  menu_ = nullptr;
}

void RepeaterTray::Add() {
  if (!shown_) Shell_NotifyIconA(NIM_ADD, &nid_);
  shown_ = true;
}

void RepeaterTray::Remove() {
  if (shown_) Shell_NotifyIconA(NIM_DELETE, &nid_);
  shown_ = false;
}

void RepeaterTray::HideTo(HWND window) {
  Add();
  ShowWindow(window, SW_HIDE);
}

void RepeaterTray::RestoreFrom(HWND window) {
  ShowWindow(window, SW_RESTORE);
  if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  Remove();
}

RepeaterTray::Choice RepeaterTray::Clicked(HWND window, LPARAM notification) {
  if (notification == WM_LBUTTONUP) return Choice::kRestore;
  if (notification != WM_RBUTTONUP || !menu_) return Choice::kNone;
  POINT pt;
  GetCursorPos(&pt);
  HMENU sub = GetSubMenu(menu_, 0);
  SetMenuDefaultItem(sub, IDM_RESTORE, FALSE);
  // The menu closes when the user clicks elsewhere only if the window is in
  // front, and the message after it lets the menu end its tracking.
  SetForegroundWindow(window);
  const UINT cmd = static_cast<UINT>(TrackPopupMenu(
      sub, TPM_RIGHTALIGN | TPM_BOTTOMALIGN | TPM_RETURNCMD | TPM_NONOTIFY, pt.x, pt.y, 0, window, nullptr));
  PostMessageA(window, WM_NULL, 0, 0);
  if (cmd == IDM_RESTORE) return Choice::kRestore;
  if (cmd == IDM_EXIT) return Choice::kExit;
  return Choice::kNone;
}

}  // namespace velmora::repeater

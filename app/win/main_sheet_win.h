// CTKMainSheet: the settings sheet, titled "velmora Mouse": a 640 x 480
// window with no caption or frame over background picture 131, bitmap tabs
// for its three pages, and Apply and Close. It runs modally (the owner is
// disabled meanwhile) in a loop of its own, so the active page sees each
// message before it is dispatched.
#pragma once

#include <windows.h>

#include "app/core/sheet_host.h"
#include "app/core/sheet_model.h"
#include "app/win/button_st_win.h"
#include "app/win/pp_setup_button_win.h"
#include "app/win/pp_setup_general_win.h"
#include "app/win/pp_setup_haptic_win.h"

class CTKMainSheet {
 public:
  // The sheet and its pages reach the program only through `host`.
  explicit CTKMainSheet(velmora::app::SheetHost& host);
  ~CTKMainSheet();
  // Runs the sheet modally; the calling thread's other windows keep getting
  // their messages meanwhile. Returns IDCANCEL when closed.
  INT_PTR DoModal(HINSTANCE instance, HWND owner);
  HWND GetSafeHwnd() const { return hwnd_; }
  HWND CancelButton() const { return hwnd_ ? GetDlgItem(hwnd_, IDCANCEL) : nullptr; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
  INT_PTR OnMessage(UINT msg, WPARAM wp, LPARAM lp);
  void OnInitDialog();
  bool OnCommand(int id);
  void SetActivePage(int page);
  void LayoutPages();
  void SetTabBitmaps();
  void OnApply();
  void ApplyNow();
  void EraseBackground(HDC dc);
  void EndSheet(INT_PTR result);
  CPropertyPage* Page(int index);

  velmora::app::SheetHost& host_;
  HWND hwnd_ = nullptr;
  HINSTANCE instance_ = nullptr;
  HBITMAP background_ = nullptr;
  CPPSetupGeneral general_;
  CPPSetupHaptic haptic_;
  CPPSetupButton button_;
  velmora::app::PageSet created_;
  CButtonST buttons_[5];  // in the order of velmora::app::kSheetButtons
  int active_ = velmora::app::kPageGeneral;
  bool done_ = false;
  INT_PTR result_ = IDCANCEL;
};

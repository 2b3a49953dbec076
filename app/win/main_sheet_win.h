// CTKMainSheet: the settings sheet, titled "velmora Mouse": a 640 x 480
// window with no caption or frame over background picture 131, bitmap tabs
// for its three pages, and Apply and Close. It runs modally (the owner is
// disabled meanwhile) in a loop of its own, so the active page sees each
// message before it is dispatched.
#ifndef VELMORA_APP_WIN_MAIN_SHEET_WIN_H
#define VELMORA_APP_WIN_MAIN_SHEET_WIN_H

#include <windows.h>

#include "app/sheet_model.h"
#include "app/win/button_st_win.h"
#include "app/win/pp_setup_button_win.h"
#include "app/win/pp_setup_general_win.h"
#include "app/win/pp_setup_haptic_win.h"

class CTKMainSheet {
 public:
  CTKMainSheet();
  ~CTKMainSheet();
  // Runs the sheet modally; the calling thread's other windows keep getting
  // their messages meanwhile. Returns IDCANCEL when closed.
  INT_PTR DoModal(HINSTANCE instance, HWND owner);
  HWND GetSafeHwnd() const { return m_hWnd; }
  HWND CancelButton() const { return m_hWnd ? GetDlgItem(m_hWnd, IDCANCEL) : nullptr; }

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

  HWND m_hWnd = nullptr;
  HINSTANCE m_instance = nullptr;
  HBITMAP m_background = nullptr;
  CPPSetupGeneral m_general;
  CPPSetupHaptic m_haptic;
  CPPSetupButton m_button;
  velmora::app::PageSet m_created;
  CButtonST m_buttons[5];  // in the order of velmora::app::kSheetButtons
  int m_active = velmora::app::kPageGeneral;
  bool m_done = false;
  INT_PTR m_result = IDCANCEL;
};

#endif

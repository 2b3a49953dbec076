// CPPSetupButton: the Button page (dialog 134): a keyboard key with Ctrl,
// Alt and Shift for each of the mouse's two side buttons. Keys are caught
// by a low-level keyboard hook that lives as long as the page, while one of
// the two "New Key" fields has the focus.
#pragma once

#include <windows.h>

#include "app/core/key_assignment.h"
#include "app/win/button_st_win.h"
#include "app/win/property_page_win.h"

class CPPSetupButton : public CPropertyPage {
 public:
  explicit CPPSetupButton(velmora::app::SheetHost& host);
  ~CPPSetupButton() override;
  void OnApply() override;
  bool PreTranslateMessage(MSG& msg) override;

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(int id, int code, HWND control) override;
  void OnSize(int width, int height) override;
  void OnDestroy() override;
  bool OnDrawItem(const DRAWITEMSTRUCT& dis) override;

 private:
  static LRESULT CALLBACK LowLevelKeyboardProc(int code, WPARAM wp, LPARAM lp);
  void OnKeyReleased(HWND focus, int vkey);
  void RemoveHook();
  std::wstring Format(int slot) const;
  std::wstring Text(int id) const;

  CButtonST reset_;
  HBITMAP bullet_ = nullptr;
  velmora::app::KeySlot slots_[2];
};

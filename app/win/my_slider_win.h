// CMySliderControl: the General page's volume trackbar, whose channel is
// drawn over a snapshot of the parent's picture (white parts of the channel
// let the picture through); the thumb keeps its default drawing.
#pragma once

#include <windows.h>
#include <commctrl.h>

class CMySliderControl {
 public:
  CMySliderControl() = default;
  ~CMySliderControl();
  CMySliderControl(const CMySliderControl&) = delete;
  CMySliderControl& operator=(const CMySliderControl&) = delete;

  bool SubclassDlgItem(int id, HWND parent);
  HWND GetSafeHwnd() const { return hwnd_; }
  // Forgets the snapshot and redraws (the parent's picture changed).
  void DropSnapshot();

 private:
  static LRESULT CALLBACK SubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  LRESULT OnCustomDraw(NMCUSTOMDRAW& cd);
  void Release();

  HWND hwnd_ = nullptr;
  HDC snapshotDc_ = nullptr;
  HBITMAP snapshot_ = nullptr;
  HGDIOBJ snapshotOld_ = nullptr;
};

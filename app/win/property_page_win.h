// CPropertyPage: one page of the settings sheet, a child dialog created from
// its template the first time the sheet shows it. The page lets the sheet's
// picture show through (its background is the sheet's, its static texts are
// transparent) and hands the skinned controls their own notifications.
#pragma once

#include <windows.h>

#include "app/core/sheet_host.h"

class CPropertyPage {
 public:
  // The page reaches the program only through the sheet's host.
  CPropertyPage(int templateId, velmora::app::SheetHost& host)
      : host_(host), templateId_(templateId) {}
  virtual ~CPropertyPage() = default;
  CPropertyPage(const CPropertyPage&) = delete;
  CPropertyPage& operator=(const CPropertyPage&) = delete;

  // Creates the page's window (hidden) as a child of the sheet.
  bool Create(HINSTANCE instance, HWND sheet);
  HWND GetSafeHwnd() const { return hwnd_; }
  HWND Item(int id) const { return hwnd_ ? GetDlgItem(hwnd_, id) : nullptr; }

  // The sheet's apply-now: read the controls and save.
  virtual void OnApply() {}
  // Messages of the sheet's loop before they are dispatched, while this is
  // the active page. True consumes the message.
  virtual bool PreTranslateMessage(MSG&) { return false; }

 protected:
  virtual BOOL OnInitDialog() { return TRUE; }
  // save true: controls to members; false: members to controls.
  virtual void DoDataExchange(bool /*save*/) {}
  void UpdateData(bool save) { DoDataExchange(save); }
  virtual bool OnCommand(int /*id*/, int /*code*/, HWND /*control*/) { return false; }
  virtual bool OnNotify(NMHDR& /*hdr*/) { return false; }
  virtual void OnSize(int /*width*/, int /*height*/) {}
  virtual void OnDestroy() {}
  // An owner-drawn control of the page itself (the skinned controls draw
  // themselves). True when drawn.
  virtual bool OnDrawItem(const DRAWITEMSTRUCT& /*dis*/) { return false; }
  // The brush for a static control's colour message; the default is no
  // brush and a transparent background.
  virtual HBRUSH OnCtlColorStatic(HDC dc, HWND control);

  velmora::app::SheetHost& host_;
  HINSTANCE instance_ = nullptr;
  HWND hwnd_ = nullptr;

 private:
  static INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
  INT_PTR OnMessage(UINT msg, WPARAM wp, LPARAM lp);
  int templateId_;
};

namespace velmora::app::win {

// Sets a drop-down list's selection by index (-1: none).
void SetListSelection(HWND page, int id, int index);
int GetListSelection(HWND page, int id);
void AddListString(HWND page, int id, const wchar_t* text);

}  // namespace velmora::app::win

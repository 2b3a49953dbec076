// CButtonST: the skinned, owner-drawn button of the settings sheet (tabs,
// Apply, Close, the pages' Test and reset buttons, every checkbox of the
// General and Haptic pages). The state rules live in ButtonStState; this
// shell subclasses the window, draws through a memory device context and
// keeps the transparent-mode snapshot of the parent's picture.
#pragma once

#include <windows.h>

#include <string>

#include "app/core/button_st_core.h"

class CButtonST {
 public:
  CButtonST() = default;
  ~CButtonST();
  CButtonST(const CButtonST&) = delete;
  CButtonST& operator=(const CButtonST&) = delete;

  // Takes over an existing dialog control.
  bool SubclassDlgItem(int id, HWND parent);
  // Creates the button as a child (child + visible) and takes it over.
  bool Create(const wchar_t* caption, const RECT& rect, HWND parent, int id);
  HWND GetSafeHwnd() const { return hwnd_; }

  // Resource ids of the two faces; black is their transparent colour.
  void SetFaceBitmaps(HINSTANCE instance, int overId, int normalId);
  // Draws over a snapshot of the parent's picture instead of a colour.
  void SetTransparent(bool on) { transparent_ = on; }
  // Forgets the snapshot and redraws, so the next paint takes it again.
  void DropSnapshot();
  void SetFlat(bool on);
  void SetBorder(bool on);
  void SetTooltipText(const wchar_t* text);

  int GetCheck() const { return state_.GetCheck(); }
  velmora::app::ButtonStState::Mode GetMode() const { return state_.GetMode(); }

 private:
  struct Face {
    HBITMAP color = nullptr;
    HBITMAP mask = nullptr;  // 1 where the face is black (transparent)
    int width = 0, height = 0;
  };
  static LRESULT CALLBACK SubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp);
  bool Attach(HWND hwnd);
  void Detach();
  void DrawItem(const DRAWITEMSTRUCT& dis);
  void DrawFace(HDC dc, const RECT& client, const velmora::app::ButtonStState::Face& face);
  void EndHover(velmora::app::ButtonStState::HoverEnd why);
  void RelayToTooltip(UINT msg, WPARAM wp, LPARAM lp);
  static void FreeFace(Face& f);
  static Face LoadFace(HINSTANCE instance, int id);

  HWND hwnd_ = nullptr;
  velmora::app::ButtonStState state_;
  bool transparent_ = false;
  HBITMAP snapshot_ = nullptr;
  Face over_, normal_;
  COLORREF colors_[3][2];  // normal, hover, pressed: background, text
  HWND tooltip_ = nullptr;
  std::wstring tooltipText_;
};

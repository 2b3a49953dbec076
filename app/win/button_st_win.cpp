#include "app/win/button_st_win.h"

#include <commctrl.h>

#include "app/win/skin_reflect_win.h"

using velmora::app::ButtonStState;
using namespace velmora::app::win;

namespace {
constexpr UINT_PTR kSubclassId = 0x5354;  // one subclass per button
constexpr int kTooltipWidth = 400;
}  // namespace

CButtonST::~CButtonST() {
  if (hwnd_ && IsWindow(hwnd_)) Detach();
  FreeFace(over_);
  FreeFace(normal_);
  if (snapshot_) DeleteObject(snapshot_);
}

bool CButtonST::SubclassDlgItem(int id, HWND parent) {
  HWND h = GetDlgItem(parent, id);
  return h && Attach(h);
}

bool CButtonST::Create(const wchar_t* caption, const RECT& r, HWND parent, int id) {
  HWND h = CreateWindowExW(0, L"BUTTON", caption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, r.left,
                           r.top, r.right - r.left, r.bottom - r.top, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)),
                           nullptr);
  if (!h) return false;
  SendMessageW(h, WM_SETFONT, SendMessageW(parent, WM_GETFONT, 0, 0), FALSE);
  return Attach(h);
}

bool CButtonST::Attach(HWND h) {
  for (int i = 0; i < 3; ++i) {
    colors_[i][0] = GetSysColor(COLOR_BTNFACE);
    colors_[i][1] = GetSysColor(COLOR_BTNTEXT);
  }
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE));
  const bool wasChecked = SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (!SetWindowSubclass(h, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this)))
    return false;
  hwnd_ = h;
  const uint32_t ownerDrawn = state_.Attach(style);
  if (wasChecked) state_.SetCheck(1);
  SetWindowLongPtrW(h, GWL_STYLE, static_cast<LONG_PTR>(ownerDrawn));
  SetWindowPos(h, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  InvalidateRect(h, nullptr, TRUE);
  return true;
}

void CButtonST::Detach() {
  RemoveWindowSubclass(hwnd_, SubclassProc, kSubclassId);
  if (tooltip_) DestroyWindow(tooltip_);
  tooltip_ = nullptr;
  hwnd_ = nullptr;
}

CButtonST::Face CButtonST::LoadFace(HINSTANCE instance, int id) {
  Face f;
  f.color = static_cast<HBITMAP>(
      LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!f.color) return f;
  BITMAP bm{};
  GetObjectW(f.color, sizeof bm, &bm);
  f.width = bm.bmWidth;
  f.height = bm.bmHeight;
  // The mask: a one-bit copy where the background colour (black) turns 1.
  f.mask = CreateBitmap(f.width, f.height, 1, 1, nullptr);
  HDC src = CreateCompatibleDC(nullptr), dst = CreateCompatibleDC(nullptr);
  HGDIOBJ os = SelectObject(src, f.color), od = SelectObject(dst, f.mask);
  SetBkColor(src, RGB(0, 0, 0));
  BitBlt(dst, 0, 0, f.width, f.height, src, 0, 0, SRCCOPY);
  SelectObject(src, os);
  SelectObject(dst, od);
  DeleteDC(src);
  DeleteDC(dst);
  return f;
}

void CButtonST::FreeFace(Face& f) {
  if (f.color) DeleteObject(f.color);
  if (f.mask) DeleteObject(f.mask);
  f = Face{};
}

void CButtonST::SetFaceBitmaps(HINSTANCE instance, int overId, int normalId) {
  FreeFace(over_);
  FreeFace(normal_);
  over_ = LoadFace(instance, overId);
  normal_ = LoadFace(instance, normalId);
  if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void CButtonST::DropSnapshot() {
  if (snapshot_) DeleteObject(snapshot_);
  snapshot_ = nullptr;
  if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void CButtonST::SetFlat(bool on) {
  state_.SetFlat(on);
  if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void CButtonST::SetBorder(bool on) {
  state_.SetBorder(on);
  if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void CButtonST::SetTooltipText(const wchar_t* text) {
  tooltipText_ = text ? text : L"";
  if (!hwnd_) return;
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = hwnd_;
  ti.uId = 1;
  if (!tooltip_) {
    tooltip_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                hwnd_, nullptr, nullptr, nullptr);
    if (!tooltip_) return;
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, kTooltipWidth);
    GetClientRect(hwnd_, &ti.rect);
    ti.lpszText = const_cast<wchar_t*>(tooltipText_.c_str());
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  } else {
    ti.lpszText = const_cast<wchar_t*>(tooltipText_.c_str());
    SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  }
}

void CButtonST::RelayToTooltip(UINT msg, WPARAM wp, LPARAM lp) {
  if (!tooltip_) return;
  MSG m{hwnd_, msg, wp, lp, static_cast<DWORD>(GetMessageTime()), {}};
  GetCursorPos(&m.pt);
  SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
}

void CButtonST::EndHover(ButtonStState::HoverEnd why) {
  if (state_.EndHover(why)) InvalidateRect(hwnd_, nullptr, FALSE);
}

LRESULT CALLBACK CButtonST::SubclassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                         DWORD_PTR self) {
  auto* b = reinterpret_cast<CButtonST*>(self);
  if (msg == WM_NCDESTROY) {
    b->Detach();
    return DefSubclassProc(h, msg, wp, lp);
  }
  return b->OnMessage(msg, wp, lp);
}

LRESULT CButtonST::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  using HoverEnd = ButtonStState::HoverEnd;
  HWND h = hwnd_;
  switch (msg) {
    case kReflectDrawItem:
      DrawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lp));
      return TRUE;
    case kReflectCtlColorBtn:
      return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    case kReflectCommand:
      if (HIWORD(wp) == BN_CLICKED && state_.Click()) InvalidateRect(h, nullptr, FALSE);
      return 0;
    case kReflectDeactivate:
      EndHover(HoverEnd::kDeactivated);
      return 0;
    case BM_GETCHECK:
      if (state_.AnswersCheckMessages()) return state_.GetCheck();
      break;
    case BM_SETCHECK:
      if (state_.AnswersCheckMessages()) {
        if (state_.SetCheck(static_cast<intptr_t>(wp))) InvalidateRect(h, nullptr, FALSE);
        return 0;
      }
      break;
    case WM_GETDLGCODE:
      return state_.DialogCode(static_cast<uint32_t>(DefSubclassProc(h, msg, wp, lp)));
    case BM_SETSTYLE:
      return DefSubclassProc(h, msg, state_.StyleChanging(static_cast<uint32_t>(wp)), lp);
    case WM_ERASEBKGND:
      return TRUE;  // the owner draw covers every pixel
    case WM_LBUTTONDBLCLK:
      // A double click is a second click.
      RelayToTooltip(WM_LBUTTONDOWN, wp, lp);
      return DefSubclassProc(h, WM_LBUTTONDOWN, wp, lp);
    case WM_MOUSEMOVE: {
      RelayToTooltip(msg, wp, lp);
      POINT p;
      GetCursorPos(&p);
      HWND under = WindowFromPoint(p);
      if ((under == h || GetActiveWindow() == under) && state_.PointerOver()) {
        InvalidateRect(h, nullptr, FALSE);
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, h, 0};
        TrackMouseEvent(&t);
      }
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      RelayToTooltip(msg, wp, lp);
      break;
    case WM_MOUSELEAVE:
      EndHover(HoverEnd::kLeave);
      break;
    case WM_KILLFOCUS:
      EndHover(HoverEnd::kFocusLost);
      break;
    case WM_CANCELMODE:
      EndHover(HoverEnd::kCancelMode);
      break;
    case WM_ENABLE:
      if (!wp) {
        EndHover(HoverEnd::kDisabled);
        if (GetFocus() == h) {
          HWND parent = GetParent(h);
          HWND next = parent ? GetNextDlgTabItem(parent, h, FALSE) : nullptr;
          SetFocus(next && next != h ? next : parent);
        }
      }
      InvalidateRect(h, nullptr, FALSE);
      break;
    case WM_SIZE:
      if (snapshot_) DropSnapshot();
      break;
  }
  return DefSubclassProc(h, msg, wp, lp);
}

void CButtonST::DrawItem(const DRAWITEMSTRUCT& dis) {
  RECT client;
  GetClientRect(hwnd_, &client);
  const int w = client.right, h = client.bottom;
  if (w <= 0 || h <= 0) return;
  HDC mem = CreateCompatibleDC(dis.hDC);
  HBITMAP canvas = CreateCompatibleBitmap(dis.hDC, w, h);
  HGDIOBJ oldCanvas = SelectObject(mem, canvas);
  const bool selected = (dis.itemState & ODS_SELECTED) != 0;
  const bool focused = (dis.itemState & ODS_FOCUS) != 0;
  DrawFace(mem, client, state_.FaceFor(selected, focused));
  BitBlt(dis.hDC, 0, 0, w, h, mem, 0, 0, SRCCOPY);
  SelectObject(mem, oldCanvas);
  DeleteObject(canvas);
  DeleteDC(mem);
}

void CButtonST::DrawFace(HDC dc, const RECT& client, const ButtonStState::Face& face) {
  const int w = client.right, h = client.bottom;
  const bool disabled = !IsWindowEnabled(hwnd_);
  // 1. Background.
  if (transparent_) {
    if (!snapshot_) {
      snapshot_ = CreateCompatibleBitmap(dc, w, h);
      HDC snap = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(snap, snapshot_);
      PaintParentBackground(hwnd_, snap);
      SelectObject(snap, old);
      DeleteDC(snap);
    }
    HDC snap = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(snap, snapshot_);
    BitBlt(dc, 0, 0, w, h, snap, 0, 0, SRCCOPY);
    SelectObject(snap, old);
    DeleteDC(snap);
  } else {
    const int which = face.pressed ? 2 : (state_.Hovering() ? 1 : 0);
    HBRUSH b = CreateSolidBrush(colors_[which][0]);
    FillRect(dc, &client, b);
    DeleteObject(b);
  }
  // 2. Border.
  RECT r = client;
  if (face.border == ButtonStState::Border::kRaised) DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
  if (face.border == ButtonStState::Border::kSunken) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  // 3. The face bitmap through its mask: black lets the background through.
  const Face& bmp = face.hoverBitmap && over_.color ? over_ : normal_;
  const int offset = face.pressed && GetMode() != ButtonStState::Mode::kCheckBox ? 1 : 0;
  if (bmp.color) {
    const int x = (w - bmp.width) / 2 + offset, y = (h - bmp.height) / 2 + offset;
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, bmp.mask);
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    BitBlt(dc, x, y, bmp.width, bmp.height, src, 0, 0, SRCAND);  // opaque part to black
    SelectObject(src, bmp.color);
    BitBlt(dc, x, y, bmp.width, bmp.height, src, 0, 0, SRCPAINT);  // face into it
    SelectObject(src, old);
    DeleteDC(src);
  }
  // 4. A checkbox draws its box, then the caption with the control's font.
  RECT text = client;
  if (GetMode() == ButtonStState::Mode::kCheckBox) {
    const int box = 13;
    RECT b{1, (h - box) / 2, 1 + box, (h - box) / 2 + box};
    UINT state = DFCS_BUTTONCHECK | DFCS_FLAT | (face.pressed ? DFCS_CHECKED : 0) |
                 (disabled ? DFCS_INACTIVE : 0);
    DrawFrameControl(dc, &b, DFC_BUTTON, state);
    if (state_.Hovering()) FrameRect(dc, &b, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    text.left = b.right + 5;
  }
  wchar_t caption[256] = {0};
  GetWindowTextW(hwnd_, caption, 256);
  if (caption[0] && !bmp.color) {  // a face bitmap carries its own label
    HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, disabled ? GetSysColor(COLOR_GRAYTEXT) : RGB(0x1c, 0x26, 0x3f));
    const UINT format = GetMode() == ButtonStState::Mode::kCheckBox
                            ? DT_LEFT | DT_VCENTER | DT_SINGLELINE
                            : DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    OffsetRect(&text, offset, offset);
    DrawTextW(dc, caption, -1, &text, format);
    SelectObject(dc, oldFont);
  }
  // 5. The focus rectangle of a button that is not flat.
  if (face.focusRect) {
    RECT f = client;
    InflateRect(&f, -3, -3);
    DrawFocusRect(dc, &f);
  }
}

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
  if (m_hWnd && IsWindow(m_hWnd)) Detach();
  FreeFace(m_over);
  FreeFace(m_normal);
  if (m_snapshot) DeleteObject(m_snapshot);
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
    m_colors[i][0] = GetSysColor(COLOR_BTNFACE);
    m_colors[i][1] = GetSysColor(COLOR_BTNTEXT);
  }
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE));
  const bool wasChecked = SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (!SetWindowSubclass(h, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this)))
    return false;
  m_hWnd = h;
  const uint32_t ownerDrawn = m_state.Attach(style);
  if (wasChecked) m_state.SetCheck(1);
  SetWindowLongPtrW(h, GWL_STYLE, static_cast<LONG_PTR>(ownerDrawn));
  SetWindowPos(h, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  InvalidateRect(h, nullptr, TRUE);
  return true;
}

void CButtonST::Detach() {
  RemoveWindowSubclass(m_hWnd, SubclassProc, kSubclassId);
  if (m_tooltip) DestroyWindow(m_tooltip);
  m_tooltip = nullptr;
  m_hWnd = nullptr;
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
  FreeFace(m_over);
  FreeFace(m_normal);
  m_over = LoadFace(instance, overId);
  m_normal = LoadFace(instance, normalId);
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CButtonST::DropSnapshot() {
  if (m_snapshot) DeleteObject(m_snapshot);
  m_snapshot = nullptr;
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CButtonST::SetFlat(bool on) {
  m_state.SetFlat(on);
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CButtonST::SetBorder(bool on) {
  m_state.SetBorder(on);
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CButtonST::SetTooltipText(const wchar_t* text) {
  m_tooltipText = text ? text : L"";
  if (!m_hWnd) return;
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = m_hWnd;
  ti.uId = 1;
  if (!m_tooltip) {
    m_tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                m_hWnd, nullptr, nullptr, nullptr);
    if (!m_tooltip) return;
    SendMessageW(m_tooltip, TTM_SETMAXTIPWIDTH, 0, kTooltipWidth);
    GetClientRect(m_hWnd, &ti.rect);
    ti.lpszText = const_cast<wchar_t*>(m_tooltipText.c_str());
    SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  } else {
    ti.lpszText = const_cast<wchar_t*>(m_tooltipText.c_str());
    SendMessageW(m_tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  }
}

void CButtonST::RelayToTooltip(UINT msg, WPARAM wp, LPARAM lp) {
  if (!m_tooltip) return;
  MSG m{m_hWnd, msg, wp, lp, static_cast<DWORD>(GetMessageTime()), {}};
  GetCursorPos(&m.pt);
  SendMessageW(m_tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
}

void CButtonST::EndHover(ButtonStState::HoverEnd why) {
  if (m_state.EndHover(why)) InvalidateRect(m_hWnd, nullptr, FALSE);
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
  HWND h = m_hWnd;
  switch (msg) {
    case kReflectDrawItem:
      DrawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lp));
      return TRUE;
    case kReflectCtlColorBtn:
      return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    case kReflectCommand:
      if (HIWORD(wp) == BN_CLICKED && m_state.Click()) InvalidateRect(h, nullptr, FALSE);
      return 0;
    case kReflectDeactivate:
      EndHover(HoverEnd::kDeactivated);
      return 0;
    case BM_GETCHECK:
      if (m_state.AnswersCheckMessages()) return m_state.GetCheck();
      break;
    case BM_SETCHECK:
      if (m_state.AnswersCheckMessages()) {
        if (m_state.SetCheck(static_cast<intptr_t>(wp))) InvalidateRect(h, nullptr, FALSE);
        return 0;
      }
      break;
    case WM_GETDLGCODE:
      return m_state.DialogCode(static_cast<uint32_t>(DefSubclassProc(h, msg, wp, lp)));
    case BM_SETSTYLE:
      return DefSubclassProc(h, msg, m_state.StyleChanging(static_cast<uint32_t>(wp)), lp);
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
      if ((under == h || GetActiveWindow() == under) && m_state.PointerOver()) {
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
      if (m_snapshot) DropSnapshot();
      break;
  }
  return DefSubclassProc(h, msg, wp, lp);
}

void CButtonST::DrawItem(const DRAWITEMSTRUCT& dis) {
  RECT client;
  GetClientRect(m_hWnd, &client);
  const int w = client.right, h = client.bottom;
  if (w <= 0 || h <= 0) return;
  HDC mem = CreateCompatibleDC(dis.hDC);
  HBITMAP canvas = CreateCompatibleBitmap(dis.hDC, w, h);
  HGDIOBJ oldCanvas = SelectObject(mem, canvas);
  const bool selected = (dis.itemState & ODS_SELECTED) != 0;
  const bool focused = (dis.itemState & ODS_FOCUS) != 0;
  DrawFace(mem, client, m_state.FaceFor(selected, focused));
  BitBlt(dis.hDC, 0, 0, w, h, mem, 0, 0, SRCCOPY);
  SelectObject(mem, oldCanvas);
  DeleteObject(canvas);
  DeleteDC(mem);
}

void CButtonST::DrawFace(HDC dc, const RECT& client, const ButtonStState::Face& face) {
  const int w = client.right, h = client.bottom;
  const bool disabled = !IsWindowEnabled(m_hWnd);
  // 1. Background.
  if (m_transparent) {
    if (!m_snapshot) {
      m_snapshot = CreateCompatibleBitmap(dc, w, h);
      HDC snap = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(snap, m_snapshot);
      PaintParentBackground(m_hWnd, snap);
      SelectObject(snap, old);
      DeleteDC(snap);
    }
    HDC snap = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(snap, m_snapshot);
    BitBlt(dc, 0, 0, w, h, snap, 0, 0, SRCCOPY);
    SelectObject(snap, old);
    DeleteDC(snap);
  } else {
    const int which = face.pressed ? 2 : (m_state.Hovering() ? 1 : 0);
    HBRUSH b = CreateSolidBrush(m_colors[which][0]);
    FillRect(dc, &client, b);
    DeleteObject(b);
  }
  // 2. Border.
  RECT r = client;
  if (face.border == ButtonStState::Border::kRaised) DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
  if (face.border == ButtonStState::Border::kSunken) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  // 3. The face bitmap through its mask: black lets the background through.
  const Face& bmp = face.hoverBitmap && m_over.color ? m_over : m_normal;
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
    if (m_state.Hovering()) FrameRect(dc, &b, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    text.left = b.right + 5;
  }
  wchar_t caption[256] = {0};
  GetWindowTextW(m_hWnd, caption, 256);
  if (caption[0] && !bmp.color) {  // a face bitmap carries its own label
    HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0)));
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

#include "installer/win/image_button_win.h"

#include <windowsx.h>

namespace velmora::installer::win {
namespace {
constexpr wchar_t kProp[] = L"VelmoraImageButton";
}

std::unique_ptr<ImageButton> ImageButton::Create(HINSTANCE instance, HWND parent, const ButtonSpec& spec) {
  std::unique_ptr<ImageButton> b(new ImageButton());
  b->id_ = spec.id;
  const int width = spec.right - spec.left;
  b->images_ = ImageList_LoadImageW(instance, spec.bitmap, width, 0, CLR_NONE, IMAGE_BITMAP, LR_CREATEDIBSECTION);
  b->hwnd_ = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | BS_OWNERDRAW,
                             spec.left, spec.top, width, spec.bottom - spec.top, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(spec.id)), instance, nullptr);
  if (b->hwnd_ == nullptr) return b;
  int cx = 0, cy = 0;
  if (b->images_ && ImageList_GetIconSize(b->images_, &cx, &cy))
    SetWindowPos(b->hwnd_, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetPropW(b->hwnd_, kProp, b.get());
  SetWindowSubclass(b->hwnd_, &ImageButton::SubclassProc, 1, reinterpret_cast<DWORD_PTR>(b.get()));
  // Every row of the wizard's tables has an empty tooltip text: no tooltip.
  return b;
}

ImageButton::~ImageButton() {
  if (hwnd_ && IsWindow(hwnd_)) {
    RemoveWindowSubclass(hwnd_, &ImageButton::SubclassProc, 1);
    RemovePropW(hwnd_, kProp);
  }
  if (images_) ImageList_Destroy(images_);
}

ImageButton* ImageButton::FromWindow(HWND hwnd) {
  return hwnd ? static_cast<ImageButton*>(GetPropW(hwnd, kProp)) : nullptr;
}

void ImageButton::Draw(const DRAWITEMSTRUCT& item) const {
  int image = kNormal;
  if (pressed_)
    image = kPushed;
  else if (hoverStyle_ && mouseOver_)
    image = kHover;
  else if (!IsWindowEnabled(hwnd_))
    image = kDisabled;
  if (images_) ImageList_Draw(images_, image, item.hDC, 0, 0, ILD_NORMAL);
}

LRESULT CALLBACK ImageButton::SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR self) {
  ImageButton* b = reinterpret_cast<ImageButton*>(self);
  if (b == nullptr || b->hwnd_ != hwnd) return DefSubclassProc(hwnd, msg, wp, lp);
  return b->OnMessage(msg, wp, lp);
}

LRESULT ImageButton::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_MOUSEMOVE: {
      if (!mouseOver_) {
        mouseOver_ = true;
        Redraw();
        TRACKMOUSEEVENT t = {sizeof t, TME_LEAVE, hwnd_, 0};
        TrackMouseEvent(&t);
      }
      if (GetCapture() == hwnd_) {
        POINT p = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        ClientToScreen(hwnd_, &p);
        RECT r;
        GetWindowRect(hwnd_, &r);
        const bool inside = PtInRect(&r, p) != FALSE;
        if (inside != pressed_) {
          pressed_ = inside;
          Redraw();
        }
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      mouseOver_ = false;
      Redraw();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetCapture(hwnd_);
      pressed_ = true;
      Redraw();
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == hwnd_) {
        if (pressed_)
          SendMessageW(GetParent(hwnd_), WM_COMMAND, MAKEWPARAM(id_, 0), reinterpret_cast<LPARAM>(hwnd_));
        if (GetCapture() == hwnd_) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      pressed_ = false;
      Redraw();
      return 0;
    case WM_SETFOCUS:
      hasFocus_ = true;
      Redraw();
      break;
    case WM_KILLFOCUS:
      hasFocus_ = false;
      Redraw();
      break;
    case WM_ENABLE:
      Redraw();
      break;
    case WM_ERASEBKGND:
      return 1;
    default:
      break;
  }
  return DefSubclassProc(hwnd_, msg, wp, lp);
}

}  // namespace velmora::installer::win

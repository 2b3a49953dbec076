#include "installer/win/skin_win.h"

#include <objbase.h>

#include <algorithm>
#include <string>

#include "installer/win/image_button_win.h"

namespace velmora::installer::win {

namespace gp = Gdiplus::DllExports;
using Gdiplus::GpFont;
using Gdiplus::GpFontFamily;
using Gdiplus::GpSolidFill;
using Gdiplus::GpStringFormat;

namespace {

ULONG_PTR gToken = 0;
GpFont* gCaptionRegular = nullptr;
GpFont* gCaptionBold = nullptr;

// "Courier New" when the system has it, else the generic sans-serif family.
GpFont* MakeFont(float points, int style) {
  GpFontFamily* family = nullptr;
  GpFont* font = nullptr;
  if (gp::GdipCreateFontFamilyFromName(L"Courier New", nullptr, &family) == Gdiplus::Ok) {
    if (gp::GdipCreateFont(family, points, style, Gdiplus::UnitPoint, &font) != Gdiplus::Ok) font = nullptr;
    gp::GdipDeleteFontFamily(family);
  }
  if (font == nullptr && gp::GdipGetGenericFontFamilySansSerif(&family) == Gdiplus::Ok) {
    if (gp::GdipCreateFont(family, points, style, Gdiplus::UnitPoint, &font) != Gdiplus::Ok) font = nullptr;
    gp::GdipDeleteFontFamily(family);
  }
  return font;
}

void DrawText(GpGraphics* g, const wchar_t* text, const RectF& rect, GpFont* font, uint32_t argb) {
  if (g == nullptr || font == nullptr || text == nullptr) return;
  GpStringFormat* format = nullptr;
  GpSolidFill* brush = nullptr;
  if (gp::GdipCreateStringFormat(0, LANG_NEUTRAL, &format) == Gdiplus::Ok &&
      gp::GdipCreateSolidFill(argb, &brush) == Gdiplus::Ok) {
    gp::GdipSetStringFormatAlign(format, Gdiplus::StringAlignmentNear);
    gp::GdipSetStringFormatLineAlign(format, Gdiplus::StringAlignmentNear);
    const Gdiplus::RectF r(rect.x, rect.y, rect.width, rect.height);
    // The texts break their lines with "\r\n"; a line feed alone is the
    // break GDI+ draws, while some of its implementations draw the carriage
    // return as a glyph of its own.
    std::wstring lines(text);
    lines.erase(std::remove(lines.begin(), lines.end(), L'\r'), lines.end());
    gp::GdipDrawString(g, lines.c_str(), -1, font, &r, format, brush);
  }
  if (brush) gp::GdipDeleteBrush(brush);
  if (format) gp::GdipDeleteStringFormat(format);
}

}  // namespace

bool StartDrawing() {
  Gdiplus::GdiplusStartupInput input;  // version 1, default options
  if (Gdiplus::GdiplusStartup(&gToken, &input, nullptr) != Gdiplus::Ok) return false;
  gCaptionRegular = MakeFont(kCaptionPoints, Gdiplus::FontStyleRegular);
  gCaptionBold = MakeFont(kCaptionPoints, Gdiplus::FontStyleBold);
  return true;
}

void StopDrawing() {
  if (gCaptionRegular) gp::GdipDeleteFont(gCaptionRegular);
  if (gCaptionBold) gp::GdipDeleteFont(gCaptionBold);
  gCaptionRegular = gCaptionBold = nullptr;
  if (gToken) Gdiplus::GdiplusShutdown(gToken);
  gToken = 0;
}

GpImage* LoadPicture(HINSTANCE instance, const wchar_t* name) {
  HRSRC res = FindResourceW(instance, name, L"Image");
  if (res == nullptr) return nullptr;
  const DWORD size = SizeofResource(instance, res);
  HGLOBAL loaded = LoadResource(instance, res);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (bytes == nullptr || size == 0) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block == nullptr) return nullptr;
  void* dst = GlobalLock(block);
  if (dst == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  CopyMemory(dst, bytes, size);
  GlobalUnlock(block);
  IStream* stream = nullptr;
  // The stream owns the block from here and frees it with itself.
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
    GlobalFree(block);
    return nullptr;
  }
  GpImage* picture = nullptr;
  if (gp::GdipLoadImageFromStream(stream, &picture) != Gdiplus::Ok) picture = nullptr;
  stream->Release();
  return picture;
}

void FreePicture(GpImage*& picture) {
  if (picture) gp::GdipDisposeImage(picture);
  picture = nullptr;
}

SIZE PictureSize(GpImage* picture) {
  UINT w = 0, h = 0;
  if (picture) {
    gp::GdipGetImageWidth(picture, &w);
    gp::GdipGetImageHeight(picture, &h);
  }
  return SIZE{static_cast<LONG>(w), static_cast<LONG>(h)};
}

void DrawPicture(GpGraphics* g, GpImage* picture, int x, int y, SIZE size, SIZE source) {
  if (g == nullptr || picture == nullptr) return;
  const SIZE own = PictureSize(picture);
  if (size.cx == 0) size = own;
  if (source.cx == 0) source = own;
  gp::GdipDrawImageRectRectI(g, picture, x, y, size.cx, size.cy, 0, 0, source.cx, source.cy, Gdiplus::UnitPixel,
                             nullptr, nullptr, nullptr);
}

void ClearPage(GpGraphics* g) {
  if (g) gp::GdipGraphicsClear(g, kColourPage);
}

void DrawCaption(GpGraphics* g, const wchar_t* text, const RectF& rect, bool highlighted) {
  DrawText(g, text, rect, highlighted ? gCaptionBold : gCaptionRegular, highlighted ? kColourHighlighted : kColourPlain);
}

void DrawColouredCaption(GpGraphics* g, const wchar_t* text, const RectF& rect, uint32_t argb) {
  DrawText(g, text, rect, gCaptionBold, argb);
}

void DrawStatusText(GpGraphics* g, const wchar_t* text, const RectF& rect) {
  GpFont* font = MakeFont(kStatusPoints, Gdiplus::FontStyleBold);
  DrawText(g, text, rect, font, kColourHighlighted);
  if (font) gp::GdipDeleteFont(font);
}

void SkinnedDialog::Repaint() const {
  if (Hwnd()) InvalidateRect(Hwnd(), nullptr, TRUE);
}

void SkinnedDialog::ResizeBuffer() {
  ReleaseBuffer();
  GetClientRect(Hwnd(), &client_);
  if (ClientWidth() <= 0 || ClientHeight() <= 0) return;
  if (gp::GdipCreateBitmapFromScan0(ClientWidth(), ClientHeight(), 0, PixelFormat32bppARGB, nullptr, &buffer_) !=
      Gdiplus::Ok) {
    buffer_ = nullptr;
    return;
  }
  if (gp::GdipGetImageGraphicsContext(buffer_, &bufferGraphics_) != Gdiplus::Ok) bufferGraphics_ = nullptr;
}

void SkinnedDialog::ReleaseBuffer() {
  if (bufferGraphics_) gp::GdipDeleteGraphics(bufferGraphics_);
  if (buffer_) gp::GdipDisposeImage(buffer_);
  bufferGraphics_ = nullptr;
  buffer_ = nullptr;
}

void SkinnedDialog::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(Hwnd(), &ps);
  GpGraphics* window = nullptr;
  if (gp::GdipCreateFromHDC(dc, &window) == Gdiplus::Ok) {
    if (ClientWidth() > 0 && ClientHeight() > 0 && bufferGraphics_) {
      const RECT& r = ps.rcPaint;
      gp::GdipSetClipRectI(bufferGraphics_, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           Gdiplus::CombineModeReplace);
      DrawContent(bufferGraphics_);
      gp::GdipResetClip(bufferGraphics_);
      gp::GdipDrawImageI(window, buffer_, 0, 0);
    }
    gp::GdipDeleteGraphics(window);
  }
  EndPaint(Hwnd(), &ps);
}

bool SkinnedDialog::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_SIZE:
      ResizeBuffer();
      break;  // the subclass may look at it too
    case WM_PAINT:
      Paint();
      result = 0;
      return true;
    case WM_ERASEBKGND:
      result = 1;
      return true;
    case WM_DRAWITEM:
      if (ImageButton* b = ImageButton::FromWindow(reinterpret_cast<DRAWITEMSTRUCT*>(lp)->hwndItem)) {
        b->Draw(*reinterpret_cast<DRAWITEMSTRUCT*>(lp));
        result = TRUE;
        return true;
      }
      break;
    case WM_DESTROY:
      ReleaseBuffer();
      break;
    default:
      break;
  }
  if (msg == WM_INITDIALOG) ResizeBuffer();
  return OnDialogMessage(msg, wp, lp, result);
}

}  // namespace velmora::installer::win

#include "installer/win/skin_win.h"

#include <objbase.h>

#include <algorithm>
#include <string>
#include <vector>

#include "contracts/win/com_ptr_win.h"
#include "installer/win/image_button_win.h"

namespace velmora::installer::win {

namespace gp = Gdiplus::DllExports;
using Gdiplus::GpFont;
using Gdiplus::GpFontFamily;
using Gdiplus::GpSolidFill;
using Gdiplus::GpStringFormat;

namespace {

ULONG_PTR gToken = 0;
GpFontFamily* gFamily = nullptr;  // the caption and status texts' family, chosen once
GpFontFamily* gKoreanFamily = nullptr;  // the Korean texts' family, chosen when first needed
bool gKoreanChosen = false;
constexpr wchar_t kLatinSample[] = L"Ag";
constexpr wchar_t kKoreanSample[] = L"\uAC00\uB098";  // two Hangul syllables
GpFont* gCaptionRegular = nullptr;
GpFont* gCaptionBold = nullptr;

// The pixels of `text` drawn in `font` into a small bitmap (empty when it
// left no ink or could not be drawn).
std::vector<Gdiplus::ARGB> Ink(GpFont* font, const wchar_t* text) {
  constexpr int kWidth = 40, kHeight = 32;
  std::vector<Gdiplus::ARGB> pixels;
  bool ink = false;
  Gdiplus::GpBitmap* bitmap = nullptr;
  GpGraphics* g = nullptr;
  GpSolidFill* brush = nullptr;
  if (gp::GdipCreateBitmapFromScan0(kWidth, kHeight, 0, PixelFormat32bppARGB, nullptr, &bitmap) == Gdiplus::Ok &&
      gp::GdipGetImageGraphicsContext(bitmap, &g) == Gdiplus::Ok &&
      gp::GdipCreateSolidFill(kColourHighlighted, &brush) == Gdiplus::Ok) {
    gp::GdipGraphicsClear(g, kColourPage);
    const Gdiplus::RectF r(0, 0, kWidth, kHeight);
    gp::GdipDrawString(g, text, -1, font, &r, nullptr, brush);
    gp::GdipFlush(g, Gdiplus::FlushIntentionSync);
    pixels.resize(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        Gdiplus::ARGB& pixel = pixels[static_cast<size_t>(y * kWidth + x)];
        if (gp::GdipBitmapGetPixel(bitmap, x, y, &pixel) != Gdiplus::Ok) pixel = kColourPage;
        ink = ink || pixel != kColourPage;
      }
  }
  if (brush) gp::GdipDeleteBrush(brush);
  if (g) gp::GdipDeleteGraphics(g);
  if (bitmap) gp::GdipDisposeImage(bitmap);
  if (!ink) pixels.clear();
  return pixels;
}

// Whether `family` draws the wizard's texts in `style`: the two letters of
// `sample`, each drawn alone, must leave ink and differ. A family may exist
// and still draw nothing (a name the system maps to a font without these
// glyphs, a style the font does not have), or draw the same empty box for
// every letter it lacks.
bool Draws(GpFontFamily* family, int style, const wchar_t* sample) {
  BOOL available = FALSE;
  if (gp::GdipIsStyleAvailable(family, style, &available) != Gdiplus::Ok || !available) return false;
  GpFont* font = nullptr;
  if (gp::GdipCreateFont(family, kCaptionPoints, style, Gdiplus::UnitPoint, &font) != Gdiplus::Ok) return false;
  const wchar_t first[2] = {sample[0], 0}, second[2] = {sample[1], 0};
  const std::vector<Gdiplus::ARGB> a = Ink(font, first), b = Ink(font, second);
  gp::GdipDeleteFont(font);
  return !a.empty() && !b.empty() && a != b;
}

bool DrawsCaptions(GpFontFamily* family, const wchar_t* sample) {
  return family && Draws(family, Gdiplus::FontStyleRegular, sample) && Draws(family, Gdiplus::FontStyleBold, sample);
}

// The family every text is drawn in: "Courier New", else the generic
// sans-serif family, else the first installed family that draws `sample`,
// so a missing font never means missing text.
GpFontFamily* ChooseFamily(const wchar_t* sample) {
  GpFontFamily* family = nullptr;
  if (gp::GdipCreateFontFamilyFromName(kCaptionFamily, nullptr, &family) == Gdiplus::Ok) {
    if (DrawsCaptions(family, sample)) return family;
    gp::GdipDeleteFontFamily(family);
  }
  family = nullptr;
  if (gp::GdipGetGenericFontFamilySansSerif(&family) == Gdiplus::Ok) {
    if (DrawsCaptions(family, sample)) return family;
    gp::GdipDeleteFontFamily(family);
  }
  Gdiplus::GpFontCollection* installed = nullptr;
  INT count = 0;
  if (gp::GdipNewInstalledFontCollection(&installed) != Gdiplus::Ok ||
      gp::GdipGetFontCollectionFamilyCount(installed, &count) != Gdiplus::Ok || count <= 0)
    return nullptr;
  std::vector<GpFontFamily*> families(static_cast<size_t>(count), nullptr);
  INT found = 0;
  if (gp::GdipGetFontCollectionFamilyList(installed, count, families.data(), &found) != Gdiplus::Ok) found = 0;
  // The collection's families stay the collection's: the chosen one is cloned.
  for (INT i = 0; i < found; ++i) {
    if (!DrawsCaptions(families[static_cast<size_t>(i)], sample)) continue;
    GpFontFamily* chosen = nullptr;
    if (gp::GdipCloneFontFamily(families[static_cast<size_t>(i)], &chosen) == Gdiplus::Ok) return chosen;
  }
  return nullptr;
}

GpFont* MakeFont(float points, int style, GpFontFamily* family = nullptr) {
  if (family == nullptr) family = gFamily;
  GpFont* font = nullptr;
  if (family == nullptr || gp::GdipCreateFont(family, points, style, Gdiplus::UnitPoint, &font) != Gdiplus::Ok)
    return nullptr;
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
    // A line starts at the rectangle's edge: blanks after a break (one text
    // has one) would indent it.
    for (size_t at = lines.find(L'\n'); at != std::wstring::npos; at = lines.find(L'\n', at + 1))
      while (at + 1 < lines.size() && lines[at + 1] == L' ') lines.erase(at + 1, 1);
    gp::GdipDrawString(g, lines.c_str(), -1, font, &r, format, brush);
  }
  if (brush) gp::GdipDeleteBrush(brush);
  if (format) gp::GdipDeleteStringFormat(format);
}

}  // namespace

bool StartDrawing() {
  Gdiplus::GdiplusStartupInput input;  // version 1, default options
  if (Gdiplus::GdiplusStartup(&gToken, &input, nullptr) != Gdiplus::Ok) return false;
  gFamily = ChooseFamily(kLatinSample);
  gCaptionRegular = MakeFont(kCaptionPoints, Gdiplus::FontStyleRegular);
  gCaptionBold = MakeFont(kCaptionPoints, Gdiplus::FontStyleBold);
  return true;
}

void StopDrawing() {
  if (gCaptionRegular) gp::GdipDeleteFont(gCaptionRegular);
  if (gCaptionBold) gp::GdipDeleteFont(gCaptionBold);
  gCaptionRegular = gCaptionBold = nullptr;
  if (gFamily) gp::GdipDeleteFontFamily(gFamily);
  if (gKoreanFamily) gp::GdipDeleteFontFamily(gKoreanFamily);
  gFamily = gKoreanFamily = nullptr;
  gKoreanChosen = false;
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
  contracts::ComPtr<IStream> stream;
  // The stream owns the block from here and frees it with itself.
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, stream.out()))) {
    stream.detach();  // what a failed call left there is not ours
    GlobalFree(block);
    return nullptr;
  }
  GpImage* picture = nullptr;
  if (gp::GdipLoadImageFromStream(stream.get(), &picture) != Gdiplus::Ok) picture = nullptr;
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

void DrawBodyText(GpGraphics* g, const wchar_t* text, const RectF& rect, bool korean, bool bold) {
  GpFontFamily* family = gFamily;
  if (korean) {
    if (!gKoreanChosen) gKoreanFamily = ChooseFamily(kKoreanSample);
    gKoreanChosen = true;
    if (gKoreanFamily) family = gKoreanFamily;
  }
  GpFont* font = MakeFont(kCaptionPoints, bold ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular, family);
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

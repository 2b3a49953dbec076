// The wizard's drawing: GDI+ (started once), the two "Courier New" caption
// fonts, pictures from the program's "Image" resources, the back buffer that
// every window paints through, captions and status texts.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <gdiplus.h>

#include "installer/core/skin_layout.h"
#include "installer/win/window_layer_win.h"

namespace velmora::installer::win {

using Gdiplus::GpGraphics;
using Gdiplus::GpImage;

// Process-wide drawing objects, made before the main window exists.
bool StartDrawing();
void StopDrawing();

// A picture from the "Image" resource `name`; null when it is missing or
// cannot be read (drawing a null picture does nothing).
GpImage* LoadPicture(HINSTANCE instance, const wchar_t* name);
void FreePicture(GpImage*& picture);
SIZE PictureSize(GpImage* picture);
// Draws `picture` at (x, y), `size` pixels (0: its own size), from the
// source rectangle `source` of the picture (0: its own size).
void DrawPicture(GpGraphics* g, GpImage* picture, int x, int y, SIZE size = {}, SIZE source = {});

void ClearPage(GpGraphics* g);
void DrawCaption(GpGraphics* g, const wchar_t* text, const RectF& rect, bool highlighted);
// The bold caption font in a brush of its own colour (the output page's title).
void DrawColouredCaption(GpGraphics* g, const wchar_t* text, const RectF& rect, uint32_t argb);
void DrawStatusText(GpGraphics* g, const wchar_t* text, const RectF& rect);
// Running text in black, caption size, wrapped in `rect`; Korean text in a
// family that has its glyphs.
void DrawBodyText(GpGraphics* g, const wchar_t* text, const RectF& rect, bool korean, bool bold = false);

// A dialog (the main window or a page) painted whole through a back buffer:
// no erasing, no flicker. Subclasses draw their content and handle the rest.
class SkinnedDialog : public DialogWindow {
 public:
  ~SkinnedDialog() override { ReleaseBuffer(); }
  // Repaints the whole client area (with erase, which draws nothing).
  void Repaint() const;

 protected:
  virtual void DrawContent(GpGraphics* g) = 0;
  virtual bool OnDialogMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) = 0;
  int ClientWidth() const { return client_.right - client_.left; }
  int ClientHeight() const { return client_.bottom - client_.top; }

 private:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) final;
  void ResizeBuffer();
  void ReleaseBuffer();
  void Paint();

  RECT client_ = {};
  Gdiplus::GpBitmap* buffer_ = nullptr;
  GpGraphics* bufferGraphics_ = nullptr;
};

}  // namespace velmora::installer::win

// ImageButton: an owner-drawn button painted from a strip of four images
// (normal, pushed, hover, disabled). It sends its command only when the left
// button goes up over it after going down on it: pressed, dragged off and
// released outside, nothing is sent; dragged back in, it is.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <vector>

#include "installer/core/skin_layout.h"

namespace velmora::installer::win {

class ImageButton {
 public:
  static std::unique_ptr<ImageButton> Create(HINSTANCE instance, HWND parent, const ButtonSpec& spec);
  ~ImageButton();
  ImageButton(const ImageButton&) = delete;
  ImageButton& operator=(const ImageButton&) = delete;

  HWND Hwnd() const { return hwnd_; }
  void Show(bool visible) const { ShowWindow(hwnd_, visible ? SW_SHOW : SW_HIDE); }
  void Draw(const DRAWITEMSTRUCT& item) const;
  // The button object of a window, or null for any other window.
  static ImageButton* FromWindow(HWND hwnd);

 private:
  ImageButton() = default;
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR self);
  LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp);
  void Redraw() const { InvalidateRect(hwnd_, nullptr, FALSE); }

  HWND hwnd_ = nullptr;
  HIMAGELIST images_ = nullptr;
  int id_ = 0;
  static constexpr int kNormal = 0, kPushed = 1, kHover = 2, kDisabled = 3;
  bool hoverStyle_ = true;
  bool mouseOver_ = false;
  bool hasFocus_ = false;
  bool pressed_ = false;
};

using ButtonRow = std::vector<std::unique_ptr<ImageButton>>;
// One button for each row, in order.
template <size_t N>
ButtonRow CreateButtons(HINSTANCE instance, HWND parent, const ButtonSpec (&table)[N]) {
  ButtonRow row;
  for (const ButtonSpec& spec : table) row.push_back(ImageButton::Create(instance, parent, spec));
  return row;
}

}  // namespace velmora::installer::win

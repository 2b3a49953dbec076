// skin_reflect_win.h: the two services the skinned controls ask of their
// parents. Notifications a control must answer itself (owner draw, colour,
// custom draw, its own clicks) are sent back to it as private messages, and
// a control may ask its parent to paint the picture under it into any device
// context.
#pragma once

#include <windows.h>

namespace velmora::app::win {

// The reflected messages: kReflectBase + the original message number.
constexpr UINT kReflectBase = 0x2000;
constexpr UINT kReflectDrawItem = kReflectBase + WM_DRAWITEM;
constexpr UINT kReflectCtlColorBtn = kReflectBase + WM_CTLCOLORBTN;
constexpr UINT kReflectCommand = kReflectBase + WM_COMMAND;
constexpr UINT kReflectNotify = kReflectBase + WM_NOTIFY;
// A reflected custom-draw answer carries this bit, so that "not handled"
// (0 from a control's default procedure) stays apart from CDRF_DODEFAULT.
constexpr LRESULT kReflectAnswered = static_cast<LRESULT>(0x80000000u);
// Sent to every child of a sheet that loses activation.
constexpr UINT kReflectDeactivate = kReflectBase + WM_ACTIVATE;

// Called first by a dialog procedure: hands the message to the control it
// concerns. True when the control answered; *result then holds the value
// the dialog procedure must report.
bool ReflectToControl(HWND dialog, UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result);

// Paints the parent's background under `child` into `dc` (whose origin is
// the child's top-left corner): the parent gets WM_ERASEBKGND with the
// device context shifted to its own coordinates.
void PaintParentBackground(HWND child, HDC dc);

// A dialog procedure's answer to a message whose result goes through
// DWLP_MSGRESULT.
inline INT_PTR DialogResult(HWND dialog, LRESULT value) {
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, value);
  return TRUE;
}

}  // namespace velmora::app::win

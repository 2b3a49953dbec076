// button_st_core.h: the state rules of the skinned button (CButtonST)
// without any drawing: its mode from the control's style, its own check
// state, its dialog code, the hover flag and when it clears, and which face
// a paint shows. Style and code numbers are the platform's own values.
#pragma once

#include <cstdint>

namespace velmora::app {

// Button style types (low four bits of the style) and dialog codes.
constexpr uint32_t kStyleTypeMask = 0x0F;
constexpr uint32_t kStylePush = 0x00, kStyleDefPush = 0x01, kStyleCheckBox = 0x02,
                   kStyleAutoCheckBox = 0x03, kStyle3State = 0x05, kStyleAuto3State = 0x06,
                   kStyleOwnerDraw = 0x0B;
constexpr uint32_t kDlgCodeDefPush = 0x0010, kDlgCodeUndefPush = 0x0020;

class ButtonStState {
 public:
  enum class Mode { kPush, kDefaultPush, kCheckBox };
  enum class Border { kNone, kRaised, kSunken };
  // What one paint draws.
  struct Face {
    bool pressed;
    bool hoverBitmap;  // the "over" bitmap, else the normal one
    Border border;
    bool focusRect;
  };
  // Why the hover flag is cleared.
  enum class HoverEnd { kLeave, kFocusLost, kDeactivated, kCancelMode, kDisabled };

  // Attaching: the mode is read from the style; returns the style to set
  // (its type replaced by owner-draw).
  uint32_t Attach(uint32_t style);
  // A style change: keeps owner-draw, remembers a new default mode. Returns
  // the style to set.
  uint32_t StyleChanging(uint32_t newStyle);
  Mode GetMode() const { return mode_; }

  // Check-state messages, answered only in checkbox mode. SetCheck returns
  // true when the button must redraw.
  bool AnswersCheckMessages() const { return mode_ == Mode::kCheckBox; }
  int GetCheck() const { return check_; }
  bool SetCheck(intptr_t value);
  // A click: checkbox mode toggles. True when the state changed.
  bool Click();

  uint32_t DialogCode(uint32_t defaultCode) const;

  // Pointer over the button: true when hover starts now (redraw, ask for a
  // leave notification).
  bool PointerOver();
  // True when the flag was set (redraw).
  bool EndHover(HoverEnd why);
  bool Hovering() const { return hover_; }

  void SetFlat(bool on) { flat_ = on; }
  void SetBorder(bool on) { border_ = on; }
  // selected: the control is held down; focused: it has the focus.
  Face FaceFor(bool selected, bool focused) const;

 private:
  Mode mode_ = Mode::kPush;
  int check_ = 0;
  bool hover_ = false;
  bool flat_ = true;
  bool border_ = true;
};

}  // namespace velmora::app

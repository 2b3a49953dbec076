#include "app/core/button_st_core.h"

namespace velmora::app {

namespace {
ButtonStState::Mode ModeOf(uint32_t style) {
  switch (style & kStyleTypeMask) {
    case kStyleCheckBox:
    case kStyleAutoCheckBox:
    case kStyle3State:
    case kStyleAuto3State:
      return ButtonStState::Mode::kCheckBox;
    case kStyleDefPush:
      return ButtonStState::Mode::kDefaultPush;
    default:
      return ButtonStState::Mode::kPush;
  }
}
uint32_t OwnerDrawn(uint32_t style) { return (style & ~kStyleTypeMask) | kStyleOwnerDraw; }
}  // namespace

uint32_t ButtonStState::Attach(uint32_t style) {
  mode_ = ModeOf(style);
  return OwnerDrawn(style);
}

uint32_t ButtonStState::StyleChanging(uint32_t newStyle) {
  // The dialog manager moves the default between push buttons by changing
  // the style type; a checkbox stays a checkbox.
  if (mode_ != Mode::kCheckBox) {
    const uint32_t type = newStyle & kStyleTypeMask;
    if (type == kStyleDefPush) mode_ = Mode::kDefaultPush;
    else if (type == kStylePush) mode_ = Mode::kPush;
  }
  return OwnerDrawn(newStyle);
}

bool ButtonStState::SetCheck(intptr_t value) {
  if (mode_ != Mode::kCheckBox) return false;
  check_ = (value == 1 || value == 2) ? 1 : 0;
  return true;
}

bool ButtonStState::Click() {
  if (mode_ != Mode::kCheckBox) return false;
  check_ = check_ ? 0 : 1;
  return true;
}

uint32_t ButtonStState::DialogCode(uint32_t defaultCode) const {
  return defaultCode | (mode_ == Mode::kDefaultPush ? kDlgCodeDefPush : kDlgCodeUndefPush);
}

bool ButtonStState::PointerOver() {
  if (hover_) return false;
  hover_ = true;
  return true;
}

bool ButtonStState::EndHover(HoverEnd) {
  const bool was = hover_;
  hover_ = false;
  return was;
}

ButtonStState::Face ButtonStState::FaceFor(bool selected, bool focused) const {
  Face f{};
  f.pressed = selected || (mode_ == Mode::kCheckBox && check_ != 0);
  f.hoverBitmap = hover_;
  if (!flat_) f.border = f.pressed ? Border::kSunken : Border::kRaised;
  else if (border_ && f.pressed) f.border = Border::kSunken;
  else if (border_ && hover_) f.border = Border::kRaised;
  else f.border = Border::kNone;
  f.focusRect = focused && !flat_;
  return f;
}

}  // namespace velmora::app

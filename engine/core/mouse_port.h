// The engine's strength reports on the MouseLink: (a, b) = EncodeStrength(s),
// then SendCommand(0x91, 0xA3, a, b). The 20 ms rule lives in the link.
#pragma once

#include "engine/core/vibrate.h"
#include "mouse/core/mouse_link.h"
#include "mouse/core/report.h"
#include "mouse/core/strength_code.h"

namespace velmora::engine {

class MouseLinkStrengthPort : public StrengthPort {
 public:
  explicit MouseLinkStrengthPort(mouse::MouseLink& link) : link_(link) {}
  bool SendStrength(int strength) override {
    const mouse::StrengthBytes sb = mouse::EncodeStrength(strength);
    return link_.SendCommand(mouse::ReportStrength, mouse::kStrengthMarker, sb.a, sb.b);
  }

 private:
  mouse::MouseLink& link_;
};

}  // namespace velmora::engine

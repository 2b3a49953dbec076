// The engine's strength reports on the MouseLink: (a, b) = EncodeStrength(s),
// then SendCommand(0x91, 0xA3, a, b). The 20 ms rule lives in the link.
#pragma once

#include "engine/vibrate.h"
#include "mouse/mouse_link.h"
#include "mouse/report.h"
#include "mouse/strength_code.h"

namespace velmora::engine {

class MouseLinkStrengthPort : public StrengthPort {
 public:
  explicit MouseLinkStrengthPort(MouseLink& link) : link_(link) {}
  bool SendStrength(int strength) override {
    const StrengthBytes sb = EncodeStrength(strength);
    return link_.SendCommand(ReportStrength, kStrengthMarker, sb.a, sb.b);
  }

 private:
  MouseLink& link_;
};

}  // namespace velmora::engine

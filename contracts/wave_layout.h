// The one piece of audio layout that the driver and the kernel-streaming
// repeater must agree on: the default speaker mask for a channel count.
// Freestanding (fixed-width integers only) so the driver core can include it.
#pragma once

#include <stdint.h>

namespace velmora::contracts {

// 1 -> front centre, 2 -> front pair, 4 -> quad, 6 -> 5.1, 8 -> 7.1; any
// other count has no default layout.
constexpr uint32_t DefaultChannelMask(uint32_t channels) {
  switch (channels) {
    case 1: return 0x4;
    case 2: return 0x3;
    case 4: return 0x33;
    case 6: return 0x3F;
    case 8: return 0xFF;
    default: return 0;
  }
}

}  // namespace velmora::contracts

#include "app/core/event_haptics.h"

#include <cstring>

namespace velmora::app {

bool CapturesDiffer(const uint8_t* header1, const uint8_t* header2, size_t headerBytes,
                    const uint8_t* pixels1, const uint8_t* pixels2, size_t pixelBytes) {
  if (std::memcmp(header1, header2, headerBytes) != 0) return false;
  size_t differing = 0;
  for (size_t i = 0; i < pixelBytes; ++i)
    if (pixels1[i] != pixels2[i]) ++differing;
  const size_t threshold = static_cast<size_t>(static_cast<double>(pixelBytes) * 0.02);
  return differing > threshold;
}

}  // namespace velmora::app

// Answers of kernel-streaming drivers (data ranges, interface lists) are read
// by the device lists: any bytes, any claimed sizes and counts.
#include <cstddef>
#include <cstdint>

#include "repeater/core/ks_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::repeater::HasPcmAudioRange(data, size);
  velmora::repeater::HasStandardInterface(data, size);
  return 0;
}

// How audio moves through a running pin, one seam for each kind of pin: a
// WaveRt pin shares the device's own buffer and tells its position in it; a
// standard pin takes parts posted to it and hands them back done.
#pragma once

#include <cstdint>

#include "repeater/core/ks_endpoint.h"
#include "repeater/core/ks_layout.h"

namespace velmora::repeater {

class KsWaveRt {
 public:
  // The device's buffer of at least `size` bytes (the device may grant more).
  virtual bool CreateWaveRtBuffer(DeviceEndpoint& ep, uint32_t size, uint8_t*& base, uint32_t& actual) = 0;
  // Where the device is in its buffer.
  virtual bool GetPinPosition(DeviceEndpoint& ep, KsAudioPosition& pos) = 0;

 protected:
  ~KsWaveRt() = default;
};

enum class PartStatus { kDone, kPending, kFailed };

class KsParts {
 public:
  // Issues the part's read (input) or write (output) request.
  virtual bool PostPart(DeviceEndpoint& ep, StreamPart& part) = 0;
  // The result of a posted part, without waiting.
  virtual PartStatus PartResult(DeviceEndpoint& ep, StreamPart& part) = 0;

 protected:
  ~KsParts() = default;
};

}  // namespace velmora::repeater

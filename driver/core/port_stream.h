// What a cable needs of the port class driver: the pieces of one stream's
// client buffer (IPortWavePciStream) and the wave port's notification
// (IPortWavePci::Notify).
#pragma once

#include <stdint.h>

#include "driver/core/wave_format.h"

namespace velmora::driver {

// IPortWavePciStream as one stream sees it: pieces of the client's buffer.
class PortStream {
 public:
  // Next piece (render: audio to play; capture: room to fill). A failure
  // means no more pieces for now.
  virtual NtStatus GetMapping(uint64_t tag, uint64_t* physical, uint8_t** virtualAddress, uint32_t* byteCount,
                              uint32_t* flags) = 0;
  // Gives a finished piece back.
  virtual NtStatus ReleaseMapping(uint64_t tag) = 0;
  // The stream is being destroyed: drop the port stream reference.
  virtual void Release() = 0;

 protected:
  ~PortStream() = default;
};

// IPortWavePci::Notify(serviceGroup) of one cable.
class WavePort {
 public:
  virtual void Notify() = 0;

 protected:
  ~WavePort() = default;
};

}  // namespace velmora::driver

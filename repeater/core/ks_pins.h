// A device's pin from opening to closing: the pin-creating library loaded
// for the run, the filter and the pin opened in the repeater's format, and
// the pin's state (pause, run, stop).
#pragma once

#include <string>

#include "repeater/core/ks_endpoint.h"
#include "repeater/core/ks_layout.h"

namespace velmora::repeater {

class KsPins {
 public:
  // ksuser.dll: loaded at every start, freed at every stop.
  virtual bool Load() = 0;
  virtual void Unload() = 0;
  // Filter and pin handles and the WaveRt flag; both handles closed on failure.
  virtual bool OpenEndpoint(DeviceEndpoint& ep, const std::string& path, const WaveFormatExtensible& fmt) = 0;
  // Closes pin and filter (either may be missing).
  virtual void CloseEndpoint(DeviceEndpoint& ep) = 0;
  virtual bool SetPinState(DeviceEndpoint& ep, KsState state) = 0;

 protected:
  ~KsPins() = default;
};

}  // namespace velmora::repeater

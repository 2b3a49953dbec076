// The device list the window offers: the usable capture or render filters.
// On Windows SetupAPI and the filters' pin properties; the simulated
// endpoints list their own.
#pragma once

#include <vector>

#include "repeater/core/device_entry.h"

namespace velmora::repeater {

class KsDeviceList {
 public:
  // The usable capture (kInput) or render (kOutput) filters in enumeration order.
  virtual std::vector<DeviceEntry> ListDevices(int direction) = 0;

 protected:
  ~KsDeviceList() = default;
};

}  // namespace velmora::repeater

// A backend of the kernel-streaming device access, as the program owns it:
// on Windows SetupAPI, DeviceIoControl and ksuser.dll (win/ks_access_win.h);
// the simulated endpoints (ks_sim.h) for tests and for runs under
// VELMORA_KS_SIM. The program hands each seam to the part that uses it: the
// device list to the window, the pins, the two kinds of streaming and the
// errors to the engine.
#pragma once

#include "repeater/core/ks_device_list.h"
#include "repeater/core/ks_errors.h"
#include "repeater/core/ks_pins.h"
#include "repeater/core/ks_stream.h"

namespace velmora::repeater {

class KsAccess : public KsDeviceList, public KsPins, public KsWaveRt, public KsParts, public KsErrors {
 public:
  virtual ~KsAccess() = default;
};

}  // namespace velmora::repeater

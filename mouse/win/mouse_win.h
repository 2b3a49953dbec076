// Windows side of the mouse module: the system's HID access and the two
// senders built on it.
//
// Usage:
//   auto link = CreateSystemMouseLink();      // engine (hapcore)
//   auto mouse = CreateSystemMouseDevice();   // application (velmoraMouse)
//
// CreateSystemHidApi loads hid.dll at run time (HidD_GetHidGuid,
// HidD_SetFeature) and enumerates HID interfaces with SetupAPI. Only when the
// environment variable VELMORA_MOUSE_SIM is set (e.g. "127.0.0.1:5000") it
// returns the simulator backend instead: one interface path, each feature
// report written to the mouse simulator over a loopback TCP connection that
// answers whether it accepted the report. Everything above this seam is the
// same in both cases.
#pragma once

#include <memory>

#include "mouse/core/clock.h"
#include "mouse/core/hid.h"
#include "mouse/core/mouse_device.h"
#include "mouse/core/mouse_link.h"

namespace velmora::mouse {

std::unique_ptr<HidApi> CreateSystemHidApi();

// GetTickCount and an interruptible Sleep.
std::shared_ptr<MouseClock> CreateSystemMouseClock();

std::unique_ptr<MouseLink> CreateSystemMouseLink();
std::unique_ptr<MouseDevice> CreateSystemMouseDevice();

}  // namespace velmora::mouse

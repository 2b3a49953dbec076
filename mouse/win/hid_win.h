// The two Windows implementations of the HID seam (see mouse/win/mouse_win.h
// for the one callers use, which picks between them).
#pragma once

#include <memory>

#include "mouse/core/hid.h"

namespace velmora::mouse {

// hid.dll + SetupAPI: the real mouse.
std::unique_ptr<HidApi> CreateWinHidApi();

// The mouse simulator on 127.0.0.1:port over winsock.
std::unique_ptr<HidApi> CreateSimHidApi(std::uint16_t port);

}  // namespace velmora::mouse

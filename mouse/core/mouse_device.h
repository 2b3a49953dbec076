// MouseDevice: the application's connection to the mouse (one per application).
//
// Usage (application):
//   std::unique_ptr<MouseDevice> mouse = CreateSystemMouseDevice();   // mouse/win/mouse_win.h
//   mouse->SendCommand(ReportVibrate, VibrationNormal, 0, 0);
//   mouse->SendCommand(ReportSettings, SettingsByte(on, stage, false), rate, 0);
//
// No watcher and no rate limit: a failed write re-opens the mouse at once and
// sends the same report once more (a retry never retries). One lock covers the
// write, the re-open and the retry, so report workers on several threads may
// call SendCommand together. The result may be ignored by callers.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "mouse/core/hid.h"

namespace velmora::mouse {

class MouseDevice {
 public:
  // hid is the loaded HID library; opens the mouse when HidD_GetHidGuid is present.
  explicit MouseDevice(std::unique_ptr<HidApi> hid);
  // Closes the handle if open and unloads the HID library.
  ~MouseDevice();
  MouseDevice(const MouseDevice&) = delete;
  MouseDevice& operator=(const MouseDevice&) = delete;

  bool SendCommand(std::uint8_t command, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3);

  bool IsOpen() const;

 private:
  bool Write(const std::uint8_t* report);

  std::unique_ptr<HidApi> hid_;
  mutable std::mutex mutex_;
  HidHandle handle_ = kInvalidHidHandle;
};

}  // namespace velmora::mouse

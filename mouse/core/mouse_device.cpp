#include "mouse/core/mouse_device.h"

#include <utility>

#include "mouse/core/report.h"

namespace velmora::mouse {

MouseDevice::MouseDevice(std::unique_ptr<HidApi> hid) : hid_(std::move(hid)) {
  if (hid_ && hid_->HasGetHidGuid()) {
    std::lock_guard<std::mutex> lock(mutex_);
    OpenMouse(*hid_, hid_->GetHidGuid(), handle_);
  }
}

MouseDevice::~MouseDevice() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (handle_ != kInvalidHidHandle && hid_) hid_->Close(handle_);
  handle_ = kInvalidHidHandle;
}

bool MouseDevice::Write(const std::uint8_t* report) {
  // HidD_SetFeature on an invalid handle fails; do not hand it one.
  return handle_ != kInvalidHidHandle && hid_->SetFeature(handle_, report, kMouseReportSize);
}

bool MouseDevice::SendCommand(std::uint8_t command, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3) {
  const MouseReport report = BuildReport(command, p1, p2, p3);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!hid_ || !hid_->HasSetFeature()) return false;
  if (Write(report.data())) return true;
  if (!hid_->HasGetHidGuid()) return false;
  // One re-open and one retry, at once: the mouse may have been plugged in
  // again since the handle was opened.
  const HidGuid guid = hid_->GetHidGuid();
  if (handle_ != kInvalidHidHandle) {
    hid_->Close(handle_);
    handle_ = kInvalidHidHandle;
  }
  OpenMouse(*hid_, guid, handle_);
  return Write(report.data());
}

bool MouseDevice::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return handle_ != kInvalidHidHandle;
}

}  // namespace velmora::mouse

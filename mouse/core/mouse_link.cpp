#include "mouse/core/mouse_link.h"

#include <utility>

#include "mouse/core/report.h"

namespace velmora::mouse {

MouseLink::MouseLink(std::unique_ptr<HidApi> hid, std::shared_ptr<MouseClock> clock)
    : hid_(std::move(hid)), clock_(std::move(clock)) {
  if (hid_ && hid_->HasGetHidGuid()) {
    guid_ = hid_->GetHidGuid();
    std::lock_guard<std::mutex> lock(mutex_);
    if (OpenMouse(*hid_, guid_, handle_)) lastWriteOk_ = true;
  }
  // The watcher runs even without hid.dll: it then keeps finding nothing.
  watcher_ = std::thread(&MouseLink::WatcherMain, this);
}

MouseLink::~MouseLink() {
  Stop();
  std::lock_guard<std::mutex> lock(mutex_);
  if (handle_ != kInvalidHidHandle && hid_) hid_->Close(handle_);
  handle_ = kInvalidHidHandle;
  // hid_ (the loaded library) goes after the handle is closed.
}

void MouseLink::Stop() {
  stop_.store(true);
  clock_->Wake();
  // Joined without holding mutex_: the watcher may need it to finish its step.
  if (watcher_.joinable() && watcher_.get_id() != std::this_thread::get_id()) watcher_.join();
}

bool MouseLink::SendCommand(std::uint8_t command, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3) {
  const MouseReport report = BuildReport(command, p1, p2, p3);
  std::lock_guard<std::mutex> lock(mutex_);
  // Signed difference: a report right after the tick count wraps is still
  // "soon after" the previous one, and one 20 ms later still passes.
  // The first report is exempt: measured against a send time of 0 it would be
  // dropped, and with it every later one, for the 24.8 days in which the
  // tick count reads as negative.
  const auto since = static_cast<std::int32_t>(clock_->TickCount() - lastSendTime_);
  if (sentAny_ && since < static_cast<std::int32_t>(kMinIntervalMs)) return false;
  lastSendTime_ = clock_->TickCount();
  sentAny_ = true;
  if (!hid_ || !hid_->HasSetFeature() || handle_ == kInvalidHidHandle) return false;
  lastWriteOk_ = hid_->SetFeature(handle_, report.data(), static_cast<std::uint32_t>(report.size()));
  return lastWriteOk_;
}

bool MouseLink::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return handle_ != kInvalidHidHandle;
}

bool MouseLink::LastWriteSucceeded() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastWriteOk_;
}

void MouseLink::WatchStep() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (handle_ == kInvalidHidHandle) {
    if (hid_ && OpenMouse(*hid_, guid_, handle_)) lastWriteOk_ = true;
  } else if (!lastWriteOk_) {
    // The mouse went away (or refused us): drop the stale handle so the next
    // round opens it afresh.
    hid_->Close(handle_);
    handle_ = kInvalidHidHandle;
  }
}

void MouseLink::WatcherMain() {
  while (!stop_.load()) {
    WatchStep();
    clock_->Sleep(kWatchIntervalMs);
  }
}

}  // namespace velmora::mouse

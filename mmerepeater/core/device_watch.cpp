#include "mmerepeater/core/device_watch.h"

namespace velmora::mmerepeater {

void DeviceWatch::Opened(uint32_t now) {
  state_ = State::kRunning;
  lastProgress_ = now;
}

void DeviceWatch::Progress(uint32_t now) {
  if (state_ == State::kRunning) lastProgress_ = now;
}

void DeviceWatch::Lose(uint32_t now) {
  if (state_ == State::kRunning) ++losses_;
  state_ = State::kLost;
  // The first reopen comes a retry period after the loss, not at once: a
  // device that just vanished is not back within the same wake.
  lastTry_ = now;
  tried_ = true;
}

void DeviceWatch::Failed(uint32_t now) { Lose(now); }

void DeviceWatch::OpenFailed(uint32_t now) {
  if (state_ == State::kRunning) {
    Lose(now);
    return;
  }
  if (state_ == State::kClosed) state_ = State::kLost;
  lastTry_ = now;
  tried_ = true;
}

bool DeviceWatch::Stalled(uint32_t now) {
  if (state_ != State::kRunning) return false;
  if (uint32_t(now - lastProgress_) < kStallMs) return false;
  Lose(now);
  return true;
}

bool DeviceWatch::RetryDue(uint32_t now) {
  if (state_ == State::kRunning) return false;
  if (tried_ && uint32_t(now - lastTry_) < kRetryMs) return false;
  lastTry_ = now;
  tried_ = true;
  return true;
}

}  // namespace velmora::mmerepeater

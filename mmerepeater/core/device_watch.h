// device_watch.h: whether an audio device still works, and when to try to
// open it again once it does not.
//
// A device that went away (unplugged, its sink removed) either reports an
// error on the next call or simply stops moving: its buffers no longer come
// back and its position stands still. Either is noticed: an error at once,
// standing still after kStallMs while the device has something to do. A
// lost device is closed and opened again every kRetryMs until it opens and
// moves again, so the sound comes back by itself without hammering a device
// that is not there. Times are milliseconds of a wrapping tick count.
#pragma once

#include <cstdint>

namespace velmora::mmerepeater {

class DeviceWatch {
 public:
  // A second without progress: far beyond any buffer the device holds
  // (tens of ms), short enough that the user sees it at once.
  static constexpr uint32_t kStallMs = 1000;
  // Calm retries: about once a second while the device cannot be opened.
  static constexpr uint32_t kRetryMs = 1000;

  enum class State { kClosed, kRunning, kLost };

  // The device opened: running, the stall clock starts now.
  void Opened(uint32_t now);
  // A buffer came back or the position moved.
  void Progress(uint32_t now);
  // Nothing is queued on the device, so it is not expected to move.
  void Idle(uint32_t now) { Progress(now); }
  // A call on the open device reported an error: lost at once.
  void Failed(uint32_t now);
  // Opening failed (or the device was never there): try again later.
  void OpenFailed(uint32_t now);
  // True once the running device stood still for kStallMs: it turns lost.
  bool Stalled(uint32_t now);
  // For a lost or closed device: true at most once per kRetryMs.
  bool RetryDue(uint32_t now);

  State state() const { return state_; }
  uint32_t losses() const { return losses_; }

 private:
  void Lose(uint32_t now);

  State state_ = State::kClosed;
  uint32_t lastProgress_ = 0;
  uint32_t lastTry_ = 0;
  bool tried_ = false;
  uint32_t losses_ = 0;
};

}  // namespace velmora::mmerepeater

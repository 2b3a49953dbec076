#include "linux/posix/vibration_hold.h"

#include <sys/time.h>

#include <chrono>

#include "linux/posix/haptics.h"

namespace velmora::linux_haptics {
namespace {

// What the path adds to the hold by itself, taken off it. A sound's onset
// waits on average half a 20 ms tick for its chunk to end before the
// analysis sees it (so the first vibrations of onsets anywhere in a tick
// come within half a tick either side of the sound), and the rest comes to
// 8 ms: the latency readings, set against the samples that have reached us,
// come out a few ms long (the capture's fragments), and a release leaves a
// few ms after its time (the median of run_apps.py measure over sinks of 50
// to 300 ms, put at zero).
constexpr int kPathLagMs = kTickMs / 2 + 8;

std::int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

VibrationHold::VibrationHold(pa_mainloop_api* api, MouseReports& reports, const Log& log)
    : api_(api), reports_(reports), log_(log), release_(api->time_new(api, nullptr, &VibrationHold::OnRelease, this)) {}

VibrationHold::~VibrationHold() {
  if (release_ != nullptr) api_->time_free(release_);
}

void VibrationHold::SetAuto(bool on) {
  auto_ = on;
  holdMs_ = -1;
  if (!auto_) return;
  FollowLatency();
  if (holdMs_ < 0) holdMs_ = 0;
}

void VibrationHold::Arrived(std::int64_t samples) { clock_.Feed(NowUs(), samples); }

void VibrationHold::NewStream() {
  clock_.Reset();
  chunkEnd_ = 0;
}

void VibrationHold::SoundGone() {
  queue_.Clear();
  reports_.StopMouse();
}

void VibrationHold::OfferLatency(const std::string& sink, std::int64_t usec, std::int64_t configuredUsec,
                                 bool running) {
  if (sink != latencySink_) {
    latencySink_ = sink;
    latency_.Reset();
  }
  // When the last sample rendered will be heard, against that sample's
  // place in the captured stream.
  const std::int64_t now = NowUs();
  const std::int64_t offset = clock_.started() ? now + usec - clock_.TimeOf(clock_.samples()) : usec;
  const bool wasEstimate = latency_.estimated();
  latency_.Offer(offset, configuredUsec, running);
  // The first real reading replaces a configured figure whatever the two are.
  if (wasEstimate && !latency_.estimated() && auto_) holdMs_ = -1;
  if (auto_) FollowLatency();
}

// The hold set from the latency readings so far.
void VibrationHold::FollowLatency() {
  if (latency_.empty()) return;
  const std::int64_t us = latency_.Median();
  const int hold = engine::HoldMsFor(engine::HoldUs(us, kPathLagMs), holdMs_);
  if (hold == holdMs_) return;
  holdMs_ = hold;
  log_.Info("delay auto: " + std::to_string(hold) + " ms (" + Shown(latencySink_) + " plays " +
            std::to_string(us / 1000) + " ms after its monitor)");
}

void VibrationHold::Vibrate(float level, int live) {
  if (!auto_ || !clock_.started()) {
    reports_.Send(level, live);
    return;
  }
  queue_.Push(clock_.TimeOf(chunkEnd_), holdMs_, level, live);
  Release();
}

void VibrationHold::OnRelease(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
  static_cast<VibrationHold*>(self)->Release();
}

// Everything due goes to the mouse; the timer waits for the next.
void VibrationHold::Release() {
  queue_.PopDue(NowUs(), [this](float level, int live) { reports_.Send(level, live); });
  ArmRelease();
}

void VibrationHold::ArmRelease() {
  const std::int64_t due = queue_.NextDueUs();
  if (due < 0) {
    api_->time_restart(release_, nullptr);
    return;
  }
  timeval tv;
  gettimeofday(&tv, nullptr);
  const std::int64_t wait = due - NowUs();
  pa_timeval_add(&tv, static_cast<pa_usec_t>(wait > 0 ? wait : 0));
  api_->time_restart(release_, &tv);
}

}  // namespace velmora::linux_haptics

#include "linux/core/sound_delay.h"

#include <algorithm>

namespace velmora::linux_haptics {

void SoundClock::Feed(std::int64_t nowUs, std::int64_t samples) {
  count_ += samples;
  const std::int64_t origin = nowUs - count_ * 1000000 / rate_;
  if (!have_) {
    have_ = true;
    windowStartUs_ = nowUs;
    currentMin_ = previousMin_ = origin;
    return;
  }
  if (nowUs - windowStartUs_ >= kWindowUs) {
    previousMin_ = currentMin_;
    currentMin_ = origin;
    windowStartUs_ = nowUs;
  } else if (origin < currentMin_) {
    currentMin_ = origin;
  }
}

std::int64_t SoundClock::TimeOf(std::int64_t n) const {
  if (!have_) return -1;
  return std::min(currentMin_, previousMin_) + n * 1000000 / rate_;
}

void LatencyTrack::Offer(std::int64_t latencyUs, std::int64_t configuredUs, bool running) {
  if (running) {
    if (estimate_) Reset();
    Add(latencyUs);
  } else if (count_ == 0 && configuredUs > 0) {
    Add(configuredUs);
    estimate_ = true;
  }
}

void LatencyTrack::Add(std::int64_t us) {
  if (us < 0) us = 0;
  readings_[next_] = us;
  next_ = (next_ + 1) % kReadings;
  if (count_ < kReadings) ++count_;
}

std::int64_t LatencyTrack::Median() const {
  if (count_ == 0) return 0;
  std::int64_t sorted[kReadings];
  for (int i = 0; i < count_; ++i) {
    int j = i;
    for (; j > 0 && sorted[j - 1] > readings_[i]; --j) sorted[j] = sorted[j - 1];
    sorted[j] = readings_[i];
  }
  return count_ % 2 == 1 ? sorted[count_ / 2] : (sorted[count_ / 2 - 1] + sorted[count_ / 2]) / 2;
}

void VibrationQueue::Push(std::int64_t nowUs, int holdMs, float level, int live) {
  std::int64_t due = nowUs + static_cast<std::int64_t>(holdMs) * 1000;
  if (!entries_.empty() && entries_.back().dueUs > due) due = entries_.back().dueUs;
  entries_.push_back({due, level, live});
}

void VibrationQueue::PopDue(std::int64_t nowUs, const Send& send) {
  while (!entries_.empty() && entries_.front().dueUs <= nowUs) {
    const Entry e = entries_.front();
    entries_.pop_front();
    send(e.level, e.live);
  }
}

}  // namespace velmora::linux_haptics

// `delay = auto`: each vibration held back so that it reaches the mouse when
// its sound leaves the speakers, from the default output's reported latency.
//
// Usage:
//   SoundClock clock(44100);  clock.Feed(now, samples);          // every capture fragment
//   LatencyTrack track;  track.Offer(now + info->latency - clock.TimeOf(clock.samples()),
//                                    info->configured_latency, running);   // Reset() on a new output
//   int hold = engine::HoldMsFor(engine::HoldUs(track.Median(), kPathLagMs), hold);
//   VibrationQueue q;  q.Push(clock.TimeOf(chunkEnd), hold, level, live);   // each tick
//   q.PopDue(now, [&](float level, int live) { send(level, live); });       // at q.NextDueUs()
//
// Times are those of the sound, not of its arrival: a sink renders in
// blocks (a tunnel, a card with a deep buffer), so a fragment may reach us
// tens of milliseconds before or after its place in the stream. SoundClock
// puts every sample at its steady place. A latency reading says when the
// last sample rendered will be heard; set against that sample's steady
// time it gives the offset from the monitor to the speakers that every
// sample shares. The hold is kept in milliseconds, not in the analysis'
// 20 ms ticks: a tick's worth of rounding would be most of the error allowed.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

namespace velmora::linux_haptics {

// The steady time line of a captured stream: sample n entered the monitor
// at origin + n / rate, the origin being the earliest that the arrivals of
// the last one to two seconds allow (a fragment never arrives before its
// sound was rendered). Looking back no further lets the origin follow a
// sound card whose clock runs slightly slower than ours.
class SoundClock {
 public:
  static constexpr std::int64_t kWindowUs = 1000000;

  explicit SoundClock(int rate) : rate_(rate) {}
  void Reset() { count_ = 0; have_ = false; }
  // samples more arrived at nowUs.
  void Feed(std::int64_t nowUs, std::int64_t samples);
  std::int64_t samples() const { return count_; }
  bool started() const { return have_; }
  // When sample n entered the monitor (-1 before anything arrived).
  std::int64_t TimeOf(std::int64_t n) const;

 private:
  int rate_;
  std::int64_t count_ = 0;
  bool have_ = false;
  std::int64_t windowStartUs_ = 0;
  std::int64_t currentMin_ = 0;   // earliest origin seen in this window
  std::int64_t previousMin_ = 0;  // and in the one before
};

// The latency a sink reports swings with how full its buffer is at the
// moment of asking; the median of the last readings is the steady figure.
// A sink that is not playing reports nothing useful (0, for a suspended
// card or an idle tunnel): such readings are passed over, and until the
// sink has played, its configured latency stands in.
class LatencyTrack {
 public:
  static constexpr int kReadings = 15;

  void Reset() { count_ = 0; next_ = 0; estimate_ = false; }
  // One reading of the sink: its latency, its configured latency, and
  // whether it is playing now.
  void Offer(std::int64_t latencyUs, std::int64_t configuredUs, bool running);
  void Add(std::int64_t us);
  bool empty() const { return count_ == 0; }
  // What is held is the configured latency, not yet a reading.
  bool estimated() const { return estimate_; }
  std::int64_t Median() const;  // 0 when empty

 private:
  std::int64_t readings_[kReadings] = {};
  int count_ = 0;
  int next_ = 0;
  bool estimate_ = false;  // what is held is the configured latency only
};

// The hold in ms from the latency: engine::HoldMsFor (engine/core/capture/auto_delay.h).

// The analysis' output waiting for its time. Entries leave in the order
// they came: when the hold shrinks (a faster output), new entries wait for
// the older ones rather than overtake them.
class VibrationQueue {
 public:
  using Send = std::function<void(float level, int live)>;

  void Push(std::int64_t nowUs, int holdMs, float level, int live);
  // Sends every entry due at nowUs, oldest first.
  void PopDue(std::int64_t nowUs, const Send& send);
  // When the oldest entry is due (-1 when empty).
  std::int64_t NextDueUs() const { return entries_.empty() ? -1 : entries_.front().dueUs; }
  bool empty() const { return entries_.empty(); }
  void Clear() { entries_.clear(); }

 private:
  struct Entry {
    std::int64_t dueUs;
    float level;
    int live;
  };
  std::deque<Entry> entries_;
};

}  // namespace velmora::linux_haptics

// `delay = auto`: the vibration held back so that it reaches the mouse when
// its sound leaves the speakers, from the default output's reported latency.
//
// Usage:
//   LatencyTrack track;  track.Add(sinkInfo->latency);   // every reading; Reset() on a new output
//   int ticks = AutoDelayTicks(track.Median(), kCaptureLagMs, values.delayUnits);
#pragma once

#include <cstdint>

namespace velmora::linux_haptics {

// The latency a sink reports swings with how full its buffer is at the
// moment of asking; the median of the last readings is the steady figure.
// A sink that is not playing reports nothing useful (0, for a suspended
// card or an idle tunnel): such readings are passed over, and until the
// sink has played, its configured latency stands in.
class LatencyTrack {
 public:
  static constexpr int kReadings = 5;

  void Reset() { count_ = 0; next_ = 0; estimate_ = false; }
  // One reading of the sink: its latency, its configured latency, and
  // whether it is playing now.
  void Offer(std::int64_t latencyUs, std::int64_t configuredUs, bool running);
  void Add(std::int64_t us);
  bool empty() const { return count_ == 0; }
  std::int64_t Median() const;  // 0 when empty

 private:
  std::int64_t readings_[kReadings] = {};
  int count_ = 0;
  int next_ = 0;
  bool estimate_ = false;  // what is held is the configured latency only
};

// Ticks of delay that put the vibration latencyUs after the sound entered
// the monitor, less lagMs the path already takes (capture, chunking,
// sending): to the nearest tick, 0 at least, the delay line's length at most.
// currentTicks (-1: none yet) is kept while it stays within 3/4 of a tick
// of the exact figure, so that readings wandering about a tick's edge do
// not move the vibration back and forth.
int AutoDelayTicks(std::int64_t latencyUs, int lagMs, int currentTicks);

}  // namespace velmora::linux_haptics

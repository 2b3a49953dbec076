// The sound of several captures of programs mixed into the one stream the
// analysis reads (16-bit little-endian mono, one rate for all): the Linux
// daemon's monitors of chosen playback streams, the Windows engine's
// per-process loopback captures.
//
// Usage (times in microseconds of one monotonic clock):
//   StreamMix mix(44100);
//   mix.Add(7, now);  mix.Push(7, bytes, n, now);  mix.Remove(7);
//   mix.Pull(now, [&](const uint8_t* d, size_t n) { analysis(d, n); });   // after each push and on a timer
//   mix.Drain(sink);   // everything waiting, before a silence or a close
//
// Each stream's samples wait in its own lane. Pull hands on, summed and
// clipped, the samples every live lane already holds. A lane that lags (the
// server posts each stream's fragments on its own) holds the others back
// for at most kHoldUs: after that the others go on, the lagging lane counts
// as silent for the gap, and as much of its late sound as was passed over
// is dropped when it comes (up to kHoldUs), so the lanes stay in step. A
// lane that has sent nothing for kIdleUs (a paused program) holds nobody
// back. With no live lane the analysis gets silence at the clock's pace, so
// its quiet rules run as when the output is silent (a host whose own
// SilenceClock gives that time, the Windows engine, turns this off).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace velmora::engine {

class StreamMix {
 public:
  static constexpr std::int64_t kHoldUs = 20000;
  static constexpr std::int64_t kIdleUs = 100000;
  // Silence handed on in one go after a stall is capped at this much (a
  // suspended machine does not get seconds of zeros at once).
  static constexpr std::int64_t kMaxFillUs = 200000;

  using Sink = std::function<void(const std::uint8_t* data, std::size_t bytes)>;

  explicit StreamMix(int rate, bool silenceOnTheClock = true) : rate_(rate), fillSilence_(silenceOnTheClock) {}

  void Add(std::uint32_t id, std::int64_t nowUs);
  void Remove(std::uint32_t id);
  // Whole samples only; an odd trailing byte is ignored. Unknown ids are ignored.
  void Push(std::uint32_t id, const std::uint8_t* data, std::size_t bytes, std::int64_t nowUs);
  void PushSamples(std::uint32_t id, const std::int16_t* samples, std::size_t count, std::int64_t nowUs);
  void Pull(std::int64_t nowUs, const Sink& sink);
  // Hands on everything waiting, however far the lanes differ (what waits
  // belongs before the silence that follows, or the lanes close).
  void Drain(const Sink& sink);
  // Forgets every lane's waiting sound and restarts the clock at nowUs.
  void Reset(std::int64_t nowUs);

  std::size_t lanes() const { return lanes_.size(); }

 private:
  struct Lane {
    std::vector<std::int16_t> samples;
    std::size_t head = 0;     // samples before head were handed on
    std::size_t skip = 0;     // samples of late sound still to drop
    std::int64_t lastDataUs = 0;
    std::size_t queued() const { return samples.size() - head; }
  };

  bool Live(const Lane& l, std::int64_t nowUs) const { return l.queued() > 0 || nowUs - l.lastDataUs < kIdleUs; }
  // The lane ready to take n samples (skip applied); nullptr for an unknown id.
  Lane* Take(std::uint32_t id, std::size_t& n, std::int64_t nowUs);
  void Emit(std::size_t count, const Sink& sink);

  int rate_;
  bool fillSilence_;
  std::map<std::uint32_t, Lane> lanes_;
  std::int64_t lastEmitUs_ = 0;
  bool started_ = false;
  std::vector<std::int32_t> sum_;
  std::vector<std::uint8_t> out_;
};

}  // namespace velmora::engine

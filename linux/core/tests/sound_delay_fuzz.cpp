// delay = auto under any arrivals and latency readings: no sample is placed
// on the time line after it arrived, the median is one of the readings'
// range, the hold stays within 0 to kMaxHoldMs, and the queue sends every
// entry once, in the order pushed, never before it is due.
//
// Input: a script of events; times step forward by what the bytes say (a
// fragment every few milliseconds, or a stall of up to an hour), fragments
// hold up to a second of sound, latencies up to ten seconds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>

#include "engine/core/capture/auto_delay.h"
#include "linux/core/sound_delay.h"
#include "testing/fuzz_input.h"

using velmora::testing::Check;
using namespace velmora::linux_haptics;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::testing::FuzzInput in(data, size);
  const int rate = in.Byte() & 1 ? 48000 : 44100;
  SoundClock clock(rate);
  LatencyTrack track;
  VibrationQueue queue;
  int64_t now = 1000000;
  int hold = -1;
  int64_t lowest = INT64_MAX, highest = 0;  // of the readings since the last reset
  std::deque<int> sent;                     // tags pushed and not yet sent
  int nextTag = 0;
  while (!in.done()) {
    const uint8_t op = in.Byte();
    switch (op % 6) {
      case 0: {  // a fragment
        clock.Feed(now, in.Below(static_cast<uint32_t>(rate)));
        Check(clock.started());
        // No sample is placed after it arrived.
        Check(clock.TimeOf(clock.samples()) <= now);
        break;
      }
      case 1: {  // a latency reading
        const int64_t us = in.Below(10000000);
        const int64_t configured = in.Below(10000000);
        const bool running = op & 0x80;
        const bool wasEstimate = track.estimated();
        track.Offer(us, configured, running);
        if (running) {
          if (wasEstimate) lowest = INT64_MAX, highest = 0;
          lowest = std::min(lowest, us), highest = std::max(highest, us);
        } else if (!track.empty() && track.estimated()) {
          lowest = std::min(lowest, configured), highest = std::max(highest, configured);
        }
        if (!track.empty()) Check(track.Median() >= std::min(lowest, highest) && track.Median() <= highest);
        hold = velmora::engine::HoldMsFor(velmora::engine::HoldUs(track.Median(), in.Below(100)), hold);
        Check(hold >= 0 && hold <= velmora::engine::kMaxHoldMs);
        break;
      }
      case 2:
        track.Reset();
        clock.Reset();
        lowest = INT64_MAX, highest = 0;
        break;
      case 3:
        queue.Push(now, hold < 0 ? 0 : hold, static_cast<float>(nextTag), nextTag);
        sent.push_back(nextTag++);
        break;
      case 4:
        queue.PopDue(now, [&](float, int live) {
          Check(!sent.empty() && sent.front() == live);
          sent.pop_front();
        });
        Check(queue.empty() || queue.NextDueUs() > now);
        break;
      default:
        now += op & 0x80 ? static_cast<int64_t>(in.Below(3600000)) * 1000 : in.Below(20000);
        break;
    }
  }
  return 0;
}

// The delay from the output's latency: how long the sound still takes from
// where it is captured to the speakers, less what the path takes by itself,
// never below zero. One rule, kept in microseconds until a host turns it
// into what its delay is counted in:
//
//   the Windows engine: delay units, one tick of the analysis (8 blocks of
//     110 samples, 880 samples = 19.95 ms), to the nearest (HC_SetDelay's
//     "Auto" on the path without the driver);
//   the Linux daemon: a hold in whole milliseconds, to the nearest (its
//     vibrations wait in a queue, so a tick's rounding is not imposed), and
//     a fixed `delay = MS` in its own ticks of 882 samples (20 ms).
//
// Usage:
//   int units = DelayUnitsFor(HoldUs(latencyUs, 0), kTickUs);
//   int ms = HoldMsFor(HoldUs(latencyUs, lagMs), currentMs);
#pragma once

#include <cstdint>

namespace velmora::engine {

// One tick of the analysis' delay line at 44.1 kHz: 880 samples.
constexpr double kTickUs = 880.0 * 1000000.0 / 44100.0;

// latencyUs less lagMs, 0 at least.
std::int64_t HoldUs(std::int64_t latencyUs, int lagMs);

// A delay in whole ticks of tickUs, to the nearest, 0 to the delay line's
// capacity (kMaxDelayUnits).
int DelayUnitsFor(std::int64_t delayUs, double tickUs);

// Delay units for an output latency on the Windows path (lagMs: what the
// path delays by itself).
inline int AutoDelayUnits(std::int64_t streamLatencyUs, int pathLagMs) {
  return DelayUnitsFor(HoldUs(streamLatencyUs, pathLagMs), kTickUs);
}

// A hold in whole milliseconds, to the nearest, kMaxHoldMs at most.
// currentMs (-1: none yet) is kept while the new figure stays within
// kSteadyMs of it, so that readings wandering about do not move the
// vibration back and forth.
constexpr int kMaxHoldMs = 1000;
constexpr int kSteadyMs = 8;
int HoldMsFor(std::int64_t holdUs, int currentMs);

}  // namespace velmora::engine

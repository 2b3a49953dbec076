// Small helpers shared by the analysis tests: PCM chunks and a hook that
// records every Vibrate call.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/level_analyzer.h"

namespace velmora::engine::testing {

struct VibrateCall {
  float level;
  int live;
};

class RecordingHook : public VibrateHook {
 public:
  void Vibrate(float level, int live) override {
    calls.push_back({level, live});
    if (sharedLog) sharedLog->push_back(level == 0.0f && live == 0 ? "stop report" : "report");
  }
  // A stop report the mouse does not take (dropped by the 20 ms rule) for
  // the next refuseStops calls; each is recorded like any report.
  bool StopReport() override {
    Vibrate(0.0f, 0);
    return refuseStops-- <= 0;
  }
  int refuseStops = 0;
  std::vector<VibrateCall> calls;
  // When set, each call is also written into this log (another fake's), so
  // that a test sees reports and messages in one order.
  std::vector<std::string>* sharedLog = nullptr;
};

// Little-endian 16-bit PCM.
inline std::vector<uint8_t> Pcm(const std::vector<int16_t>& s) {
  std::vector<uint8_t> b(s.size() * 2);
  for (size_t i = 0; i < s.size(); ++i) {
    b[2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(s[i]) & 0xFF);
    b[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(s[i]) >> 8);
  }
  return b;
}

inline std::vector<int16_t> Silence(size_t n) { return std::vector<int16_t>(n, 0); }

inline std::vector<int16_t> Tone(size_t n, double hz, double amplitude, size_t phase0 = 0) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<int16_t>(std::lround(
        amplitude * 32767.0 * std::sin(2 * 3.14159265358979 * hz * double(i + phase0) / 44100.0)));
  return s;
}

inline void Feed(LevelAnalyzer& a, const std::vector<int16_t>& s) {
  const std::vector<uint8_t> b = Pcm(s);
  a.AnalyzeChunk(b.data(), b.size());
}

}  // namespace velmora::engine::testing

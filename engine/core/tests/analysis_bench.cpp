// Cost of the loopback analysis per second of audio (30 chunks of 1470
// samples of a busy signal), with Vibrate and the strength encoding behind it
// but no device write and no 2 ms pause. Also reports how many allocations
// the analysis makes per chunk (expected: 0).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/core/tests/busy_signal.h"
#include "engine/core/level_analyzer.h"
#include "engine/core/tests/alloc_counter.h"
#include "engine/core/vibrate.h"
#include "mouse/core/strength_code.h"

namespace velmora::engine {
namespace {

class EncodeOnly : public StrengthPort {
 public:
  bool SendStrength(int s) override {
    const mouse::StrengthBytes b = mouse::EncodeStrength(s);
    sink += b.a + b.b;
    return true;
  }
  unsigned sink = 0;
};

class NoSleep : public Sleeper {
 public:
  void SleepMs(int) override {}
};

std::vector<uint8_t> BusySecond() {
  const std::vector<int16_t> samples = bench::BusySecondSamples();
  std::vector<uint8_t> b(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    const int16_t s = samples[i];
    b[2 * i] = static_cast<uint8_t>(s & 0xFF);
    b[2 * i + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
  }
  return b;
}

void BM_AnalysisPerSecondOfAudio(benchmark::State& state) {
  EngineValues values;
  values.LoadLowPass(kDefaultLowPassHz);
  values.LoadHighPass(kDefaultHighPassHz);
  values.vibMode = 1;
  EncodeOnly port;
  NoSleep sleeper;
  Vibrator vibrator(values, port, sleeper);
  LevelAnalyzer analyzer(values, &vibrator);
  const std::vector<uint8_t> second = BusySecond();
  const long before = testing::ThreadAllocations();
  long chunks = 0;
  for (auto _ : state) {
    for (int c = 0; c < 30; ++c) analyzer.AnalyzeChunk(second.data() + c * 2940, 2940);
    chunks += 30;
  }
  benchmark::DoNotOptimize(port.sink);
  state.counters["allocs_per_chunk"] =
      static_cast<double>(testing::ThreadAllocations() - before) / static_cast<double>(chunks);
  state.SetLabel("one iteration = 1 s of audio");
}
BENCHMARK(BM_AnalysisPerSecondOfAudio)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora::engine

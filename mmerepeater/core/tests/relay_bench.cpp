// Cost of the audio thread's work per 10 ms block: FIFO in, drift rule,
// block out, level meter.
#include <benchmark/benchmark.h>

#include <vector>

#include "mmerepeater/core/level_meter.h"
#include "mmerepeater/core/relay_core.h"

using namespace velmora::mmerepeater;

static void BM_RelayBlock(benchmark::State& state) {
  RelayConfig c;
  RelayCore core(c);
  LevelMeter meter(c.sampleRate, c.channels);
  std::vector<int16_t> in(c.blockFrames * c.channels), out(in.size());
  for (size_t i = 0; i < in.size(); ++i) in[i] = int16_t((i * 37) % 20000 - 10000);
  for (auto _ : state) {
    core.OnCaptured(in.data(), c.blockFrames);
    meter.Process(in.data(), c.blockFrames);
    if (core.NextBlock(out.data())) core.OnPlayed();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RelayBlock);

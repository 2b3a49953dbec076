// Cost of the offline analyzer per second of audio, reading a ten-minute WAV
// file from disk block by block and writing its CSV to /dev/null. Compare it
// with engine.analysis_bench (the analysis alone on the same kind of busy
// signal): the tool should stay within 1.2 times of it. items_per_second is
// seconds of audio per second, the real-time factor.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/tests/busy_signal.h"
#include "tools/hapcore-analyze/analyze.h"
#include "tools/hapcore-analyze/wav_reader.h"

namespace velmora::analyze {
namespace {

constexpr int kSeconds = 600;

void Put(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The engine benchmark's signal, repeated second by second.
std::string BusyFile() {
  std::string second;
  for (const int16_t s : engine::bench::BusySecondSamples()) Put(second, static_cast<uint16_t>(s), 2);
  const uint32_t dataBytes = kSeconds * 88200u;
  std::string f = "RIFF";
  Put(f, 36 + dataBytes, 4);
  f += "WAVEfmt ";
  Put(f, 16, 4);
  Put(f, 1, 2);
  Put(f, 1, 2);
  Put(f, 44100, 4);
  Put(f, 88200, 4);
  Put(f, 2, 2);
  Put(f, 16, 2);
  f += "data";
  Put(f, dataBytes, 4);
  for (int s = 0; s < kSeconds; ++s) f += second;
  return f;
}

void BM_AnalyzerFilePerSecondOfAudio(benchmark::State& state) {
  const std::string path = "/tmp/hapcore_analyze_bench_" + std::to_string(getpid()) + ".wav";
  {
    const std::string bytes = BusyFile();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::FILE* sink = std::fopen("/dev/null", "w");
  const char* argv[] = {"hapcore-analyze", path.c_str()};
  for (auto _ : state) {
    if (Main(2, argv, sink, stderr) != 0) state.SkipWithError("the analyzer failed");
  }
  std::fclose(sink);
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * kSeconds);
  state.SetLabel("one iteration = a 10-minute file");
}
BENCHMARK(BM_AnalyzerFilePerSecondOfAudio)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::analyze

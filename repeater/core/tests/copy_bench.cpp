// CPU of the copy loop per second of audio, with simulated endpoints on a
// virtual clock (the simulated devices' own work is included).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "repeater/core/ks_sim.h"
#include "repeater/core/repeater_engine.h"

namespace velmora::repeater {
namespace {

class BenchHost : public EngineHost {
 public:
  explicit BenchHost(ManualSimClock& c) : clock_(c) {}
  void Post(uint32_t, uintptr_t, uintptr_t) override {}
  void Sleep(uint32_t ms) override { clock_.Advance(uint64_t{ms} * 1000); }
  bool StartThread(RepeaterEngine&) override { return true; }  // the benchmark runs the passes itself
  void JoinThread() override {}
  bool SetPriorityClass(uint32_t) override { return true; }
  void RaiseThreadPriority() override {}
  uint32_t LastError() override { return 0; }

 private:
  ManualSimClock& clock_;
};

void BM_CopyOneSecond(benchmark::State& st) {
  const bool rt = st.range(0) != 0;
  const uint32_t channels = static_cast<uint32_t>(st.range(1));
  for (auto _ : st) {
    st.PauseTiming();
    ManualSimClock clock;
    SimOptions o;
    o.captureRt = rt;
    o.recordPath = "/dev/null";
    SimKsAccess sim(clock, o);
    BenchHost host(clock);
    RepeaterEngine e(sim, sim, sim, sim, host);
    Settings s;
    s.channels = channels;
    s.channelMask = DefaultChannelMask(channels);
    s.rate = 48000;
    e.Start(s, "\\\\?\\sim#capture#velmora", rt ? "\\\\?\\sim#render#headphones" : "\\\\?\\sim#render#speakers",
            0x20);
    st.ResumeTiming();
    const uint32_t passes = 1000 / e.PollMs();  // one second of audio
    for (uint32_t i = 0; i < passes; ++i) {
      e.StreamingPass();
      clock.Advance(uint64_t{e.PollMs()} * 1000);
    }
    st.PauseTiming();
    e.StopRepeating();
    e.FinishStop();
    st.ResumeTiming();
  }
  st.SetLabel(std::string(rt ? "WaveRt" : "standard") + ", 48000 Hz 16-bit, per second of audio");
}
BENCHMARK(BM_CopyOneSecond)->Args({0, 2})->Args({1, 2})->Args({0, 8})->Args({1, 8})->Unit(benchmark::kMicrosecond);

// The copy loop's own work on one second of audio, without any device: the
// levels of each arriving part and its copy from the input ring to the output ring.
void BM_CopyWorkOneSecond(benchmark::State& st) {
  const uint32_t channels = static_cast<uint32_t>(st.range(0));
  const WaveFormatExtensible f = BuildStreamFormat(48000, 16, channels, DefaultChannelMask(channels));
  uint32_t part = 0;
  std::string error;
  ComputePartSize(200, 25, f, part, error);
  std::vector<uint8_t> inMem(part * 25), outMem(part * 25);
  SourceSignal(f, 0, inMem.data(), inMem.size());
  RingBuffer in, out;
  in.Reset(inMem.data(), static_cast<uint32_t>(inMem.size()));
  out.Reset(outMem.data(), static_cast<uint32_t>(outMem.size()));
  const uint32_t partsPerSecond = f.nAvgBytesPerSec / part + 1;
  uint32_t levels[kMaxChannels];
  for (auto _ : st) {
    for (uint32_t i = 0; i < partsPerSecond; ++i) {
      in.CommitWrite(part);
      Span a, b;
      in.ReadableSpans(a, b);
      ChannelLevels(a.data, a.length, f, levels);
      out.Put(a.data, a.length);
      in.CommitRead(a.length);
      out.CommitRead(a.length);  // the device played it
    }
    benchmark::DoNotOptimize(levels);
  }
  st.SetLabel("48000 Hz 16-bit, per second of audio");
}
BENCHMARK(BM_CopyWorkOneSecond)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora::repeater

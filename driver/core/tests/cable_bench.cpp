// Converter throughput beside libsamplerate's linear converter, and the CPU
// time of one 7 ms cable tick with 1, 4 and 16 running streams.
#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cstdint>
#include <vector>

#include "driver/core/cable_wave.h"
#include "driver/core/format_converter.h"
#include "driver/core/parameters.h"
#include "driver/core/sim/sim_host.h"
#include "driver/core/tests/sim_cable.h"

namespace {

using namespace velmora::driver;

std::vector<uint8_t> Noise16(size_t frames, uint32_t channels) {
  std::vector<uint8_t> v(frames * channels * 2);
  uint32_t x = 12345;
  for (auto& b : v) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
  return v;
}

void Converter(benchmark::State& state, uint32_t from, uint32_t to) {
  const auto src = Noise16(from, 2);  // one second
  std::vector<uint8_t> dst((to + 2) * 4);
  FormatConverter c;
  for (auto _ : state) {
    c.Clear();
    c.SetUp(MakeCableFormat(from, 16, 2), MakeCableFormat(to, 16, 2));
    uint32_t used = 0, produced = 0;
    c.Convert(src.data(), static_cast<uint32_t>(src.size()), dst.data(), static_cast<uint32_t>(dst.size()), nullptr,
              &used, &produced);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * to);
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * to,
                                                  benchmark::Counter::kIsRate);
}
void BM_Convert_44100_to_48000_16bit_stereo(benchmark::State& s) { Converter(s, 44100, 48000); }
void BM_Convert_identical_48000_16bit_stereo(benchmark::State& s) { Converter(s, 48000, 48000); }
BENCHMARK(BM_Convert_44100_to_48000_16bit_stereo);
BENCHMARK(BM_Convert_identical_48000_16bit_stereo);

// libsamplerate's linear converter on the same 16-bit stereo audio,
// including the conversions to and from float it needs.
void SrcLinear(benchmark::State& state, double ratio, uint32_t from) {
  const auto raw = Noise16(from, 2);
  const auto* in16 = reinterpret_cast<const short*>(raw.data());
  std::vector<float> in(from * 2), out(static_cast<size_t>(from * ratio + 16) * 2);
  std::vector<short> out16(out.size());
  int err = 0;
  SRC_STATE* src = src_new(SRC_LINEAR, 2, &err);
  for (auto _ : state) {
    src_reset(src);
    src_short_to_float_array(in16, in.data(), static_cast<int>(in.size()));
    SRC_DATA d{};
    d.data_in = in.data();
    d.input_frames = from;
    d.data_out = out.data();
    d.output_frames = static_cast<long>(out.size() / 2);
    d.src_ratio = ratio;
    src_process(src, &d);
    src_float_to_short_array(out.data(), out16.data(), static_cast<int>(d.output_frames_gen * 2));
    benchmark::DoNotOptimize(out16.data());
  }
  src_delete(src);
  const double frames = from * ratio;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames));
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * frames,
                                                  benchmark::Counter::kIsRate);
}
void BM_SrcLinear_44100_to_48000_16bit_stereo(benchmark::State& s) { SrcLinear(s, 48000.0 / 44100.0, 44100); }
void BM_SrcLinear_identical_48000_16bit_stereo(benchmark::State& s) { SrcLinear(s, 1.0, 48000); }
BENCHMARK(BM_SrcLinear_44100_to_48000_16bit_stereo);
BENCHMARK(BM_SrcLinear_identical_48000_16bit_stereo);

// A port stream that hands out the same client buffer round and round, so a
// benchmark can run for as long as it likes.
class RingPort final : public PortStream {
 public:
  RingPort(uint32_t piece, uint32_t pieces) : piece_(piece), pieces_(pieces), buffer_(Noise16(piece * pieces / 4, 2)) {}
  NtStatus GetMapping(uint64_t tag, uint64_t* physical, uint8_t** va, uint32_t* bytes, uint32_t* flags) override {
    ++mappings;
    *physical = 0;
    *va = buffer_.data() + (tag % pieces_) * piece_;
    *bytes = piece_;
    *flags = 0;
    return kStatusSuccess;
  }
  NtStatus ReleaseMapping(uint64_t) override { return kStatusSuccess; }
  void Release() override {}
  uint64_t mappings = 0;

 private:
  uint32_t piece_, pieces_;
  std::vector<uint8_t> buffer_;
};

// N running streams: render streams at 44.1 kHz (converted up) and capture
// streams at 22.05 kHz mono, on a 48 kHz 16-bit stereo cable.
void BM_Tick7ms(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  test::SimCable cable;
  sim::SimHost& host = cable.host;
  CableWave& wave = cable.wave;
  CableSettings s = DefaultCableSettings();
  s.range = kBuiltInRange;
  s.formatLimiting = 0;
  wave.ApplySettings(s);
  std::vector<RingPort*> ports;
  std::vector<CableStream*> streams;
  CableStream* first = nullptr;
  RingPort firstPort(3840, 16);
  wave.NewStream(false, MakeCableFormat(48000, 16, 2), &firstPort, 0, &first);  // fixes the cable format
  first->SetState(kKsAcquire);
  for (int i = 0; i < n; ++i) {
    const bool capture = i % 2 == 1;
    auto* p = new RingPort(capture ? 882 : 3528, 16);
    CableStream* st = nullptr;
    wave.NewStream(capture, capture ? MakeCableFormat(22050, 16, 1) : MakeCableFormat(44100, 16, 2), p, 0, &st);
    st->SetState(kKsAcquire);
    st->SetState(kKsPause);
    st->SetState(kKsRun);
    ports.push_back(p);
    streams.push_back(st);
  }
  cable.port.onNotify = [&] {
    for (CableStream* st : streams) st->MappingAvailable();
  };
  for (int i = 0; i < 20; ++i) {  // warm the queues up
    host.Advance(70000);
    host.FireTimers();
  }
  auto mappings = [&] {
    uint64_t m = 0;
    for (auto* p : ports) m += p->mappings;
    return m;
  };
  const uint64_t allocations = host.Allocations();
  const uint64_t mapped = mappings();
  for (auto _ : state) {
    host.Advance(70000);
    host.FireTimers();
  }
  // Every allocation in the tick is a mapping record: the two match.
  const double ticks = static_cast<double>(state.iterations());
  state.counters["allocs/tick"] = static_cast<double>(host.Allocations() - allocations) / ticks;
  state.counters["mappings/tick"] = static_cast<double>(mappings() - mapped) / ticks;
  for (CableStream* st : streams) wave.DestroyStream(st);
  wave.DestroyStream(first);
  for (auto* p : ports) delete p;
  wave.Shutdown();
}
BENCHMARK(BM_Tick7ms)->Arg(1)->Arg(4)->Arg(16);

}  // namespace

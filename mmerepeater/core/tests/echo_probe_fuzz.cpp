// The echo probe's captured data as anything the loopback can record (any
// samples, in packets of any length, between the probe's own outputs), at
// the rates and channel counts a device opens with: the probe never plays
// louder than its ceiling, its scores stay numbers, and once it has heard
// an echo or a clear output it keeps that verdict until it starts over.
//
// Input: a rate byte, a channel byte, then a script of (event byte,
// frames, samples).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mmerepeater/core/echo_probe.h"
#include "testing/fuzz_input.h"

using velmora::testing::Check;
using velmora::mmerepeater::EchoProbe;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::testing::FuzzInput in(data, size);
  const uint32_t rates[] = {8000, 22050, 44100, 48000, 96000};
  const uint32_t rate = rates[in.Byte() % 5];
  const uint32_t channels = 1 + in.Byte() % 8;
  EchoProbe probe(rate, channels);
  std::vector<int16_t> buffer;
  EchoProbe::Verdict decided = EchoProbe::Verdict::kListening;
  while (!in.done()) {
    const uint8_t op = in.Byte();
    const size_t frames = in.Below(4096);
    buffer.assign(frames * channels, 0);
    switch (op % 4) {
      case 0: {  // what the output plays
        probe.FillOutput(buffer.data(), frames);
        const int level = probe.Level();
        Check(level >= 0 && level <= EchoProbe::kMaxLevel);
        for (int16_t s : buffer) Check(std::abs(s) <= EchoProbe::kMaxLevel);
        break;
      }
      case 1: {  // recorded: the bytes that follow, as samples
        const size_t bytes = std::min(buffer.size() * 2, in.left());
        if (bytes > 0) std::memcpy(buffer.data(), in.Here(), bytes);
        in.Skip(bytes);
        probe.OnCaptured(buffer.data(), frames);
        break;
      }
      case 2: {  // recorded: loud sound of one sample value, long runs of it
        std::fill(buffer.begin(), buffer.end(), static_cast<int16_t>(in.U16()));
        probe.OnCaptured(buffer.data(), frames);
        break;
      }
      default:
        probe.Reset();
        decided = EchoProbe::Verdict::kListening;
        break;
    }
    Check(std::isfinite(probe.Score()) && std::isfinite(probe.Power()));
    if (decided != EchoProbe::Verdict::kListening) Check(probe.Decide() == decided);
    decided = probe.Decide();
  }
  return 0;
}

// Any sequence of the mixer's events (streams added and removed, fragments
// of any length pushed, pulls, drains, resets) on a clock that moves forward
// by any step, with silence on the clock (the Linux daemon) or without (the
// Windows engine): the mix hands on whole samples only, never more at once
// than the lanes held or the fill cap allows, no fill at all without the
// clock, and keeps no lane it was told to drop.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "engine/core/capture/stream_mix.h"
#include "testing/fuzz_input.h"

using velmora::testing::Check;
using velmora::engine::StreamMix;

namespace {

constexpr int kRate = 44100;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::testing::FuzzInput in(data, size);
  const bool fill = in.Byte() & 1;
  StreamMix mix(kRate, fill);
  int64_t now = in.U32();
  std::map<uint32_t, size_t> held;  // samples pushed and not yet handed on, per lane (an upper bound)
  while (!in.done()) {
    const uint8_t op = in.Byte();
    const uint32_t id = in.Byte() % 6;
    switch (op % 7) {
      case 0:
        mix.Add(id, now);
        held[id] = 0;
        break;
      case 1:
        mix.Remove(id);
        held.erase(id);
        break;
      case 2: {
        const std::string bytes = in.Bytes(in.U16() % 4096);
        mix.Push(id, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now);
        if (held.count(id)) held[id] += bytes.size() / 2;
        break;
      }
      case 3: {
        size_t most = 0;
        for (const auto& [lane, n] : held) most = std::max(most, n);
        const size_t cap = fill ? static_cast<size_t>(StreamMix::kMaxFillUs * kRate / 1000000) : 0;
        size_t out = 0;
        mix.Pull(now, [&](const uint8_t* d, size_t n) {
          Check(d != nullptr && n % 2 == 0 && n > 0);
          out += n / 2;
        });
        Check(out <= std::max(most, cap));
        for (auto& [lane, n] : held) n -= std::min(n, out);
        break;
      }
      case 5: {
        size_t most = 0;
        for (const auto& [lane, n] : held) most = std::max(most, n);
        size_t out = 0;
        mix.Drain([&](const uint8_t* d, size_t n) {
          Check(d != nullptr && n % 2 == 0 && n > 0);
          out += n / 2;
        });
        Check(out <= most);
        for (auto& [lane, n] : held) n = 0;
        break;
      }
      case 4:
        mix.Reset(now);
        for (auto& [lane, n] : held) n = 0;
        break;
      default:
        // The clock: steps from none to a suspended machine's minutes.
        now += op & 0x80 ? static_cast<int64_t>(in.U32()) : in.U16();
        break;
    }
    Check(mix.lanes() == held.size());
  }
  return 0;
}

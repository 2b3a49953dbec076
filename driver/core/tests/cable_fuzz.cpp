// Fuzz target: arbitrary formats and buffers through the converter's SetUp
// and Convert, and through a cable's NewStream / SetFormat / SetState and a
// few ticks with arbitrary mapping sizes and allocation failures.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/core/cable_wave.h"
#include "driver/core/format_converter.h"
#include "driver/core/parameters.h"
#include "driver/core/sim/sim_host.h"
#include "driver/core/tests/sim_cable.h"

namespace {

using namespace velmora::driver;

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  uint32_t U32() { return Byte() | Byte() << 8 | Byte() << 16 | static_cast<uint32_t>(Byte()) << 24; }
};

// Most formats get a plausible tag and subformat so the fuzzer reaches the
// arithmetic; the numbers themselves are arbitrary.
WaveFormatExtensible ReadFormat(Reader& r) {
  WaveFormatExtensible f;
  uint8_t raw[sizeof f];
  for (auto& b : raw) b = r.Byte();
  std::memcpy(&f, raw, sizeof f);
  const uint8_t mode = r.Byte();
  if (mode & 1) {
    f.wFormatTag = kWaveFormatExtensible;
    f.SubFormat = kSubtypePcm;
  }
  if (mode & 2) {
    // Near-valid: small channel and bit counts, a consistent block align.
    f.nChannels = static_cast<uint16_t>(1 + (f.nChannels % 8));
    f.wBitsPerSample = static_cast<uint16_t>(8 * (1 + f.wBitsPerSample % 4));
    f.wValidBitsPerSample = f.wBitsPerSample;
    f.nBlockAlign = static_cast<uint16_t>(f.nChannels * f.wBitsPerSample / 8);
    f.nSamplesPerSec = 200 + f.nSamplesPerSec % 200000;
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  }
  return f;
}

void FuzzConverter(Reader& r) {
  const WaveFormatExtensible a = ReadFormat(r);
  const WaveFormatExtensible b = ReadFormat(r);
  FormatConverter c;
  c.Clear();
  if (!c.SetUp(a, b)) return;
  GainPair gains[8];
  const bool withGains = r.Byte() & 1;
  for (auto& g : gains) g = GainPair{static_cast<int32_t>(r.U32()), static_cast<int32_t>(r.U32())};
  for (int round = 0; round < 4 && r.n; ++round) {
    std::vector<uint8_t> src(r.Byte() * 7u + r.Byte());
    for (auto& s : src) s = r.Byte();
    std::vector<uint8_t> dst(r.Byte() * 11u + r.Byte());
    uint32_t used = 0, produced = 0;
    c.Convert(src.data(), static_cast<uint32_t>(src.size()), dst.data(), static_cast<uint32_t>(dst.size()),
              withGains ? gains : nullptr, &used, &produced);
    if (used > src.size() || produced > dst.size()) __builtin_trap();
    if (r.Byte() == 0x5A) c.SetSourceRate(r.U32());
  }
}

void FuzzCable(Reader& r) {
  test::SimCable cable;
  sim::SimHost& host = cable.host;
  CableWave& wave = cable.wave;
  CableSettings s = DefaultCableSettings();
  s.range = FormatRange{r.U32(), r.U32(), r.Byte(), r.Byte(), r.Byte(), r.Byte()};
  if (!ValidFormatRange(s.range)) s.range = kBuiltInRange;
  s.formatLimiting = r.Byte() % 3;
  s.msPerInterrupt = 1 + r.Byte() % 20;
  s.volumeControl = r.Byte() & 1;
  wave.ApplySettings(s);

  std::vector<sim::SimPortStream*> ports;
  std::vector<CableStream*> streams;
  for (int i = 0; i < 3 && r.n; ++i) {
    const WaveFormatExtensible f = ReadFormat(r);
    auto* ps = new sim::SimPortStream(1 + r.Byte() * 13u, 1 << 14);
    ps->Write(std::vector<uint8_t>(1 << 13, r.Byte()));
    ps->OfferRoom(1 << 13);
    host.FailAllocation(r.Byte() % 8);
    CableStream* st = nullptr;
    if (wave.NewStream(r.Byte() & 1, f, ps, 0, &st) == kStatusSuccess) {
      streams.push_back(st);
      ports.push_back(ps);
    } else {
      delete ps;
    }
  }
  for (int op = 0; op < 24 && r.n && !streams.empty(); ++op) {
    CableStream* st = streams[r.Byte() % streams.size()];
    host.FailAllocation(r.Byte() % 6);
    switch (r.Byte() % 6) {
      case 0: st->SetState(r.Byte() % 5); break;
      case 1: st->SetFormat(ReadFormat(r)); break;
      case 2: st->SetVolume(static_cast<int8_t>(r.Byte()), static_cast<int32_t>(r.U32())); break;
      case 3: st->SetRate(r.U32()); break;
      case 4: st->RevokeMappings(r.Byte(), r.Byte()); break;
      default:
        host.Advance((r.Byte() % 64) * 10000u);
        host.FireTimers();
        break;
    }
  }
  for (CableStream* st : streams) wave.DestroyStream(st);
  for (auto* ps : ports) delete ps;
  if (host.LiveAllocations() != 0 || wave.AttachCount() != 0 || wave.TimerUseCount() != 0) __builtin_trap();
  wave.Shutdown();
}

// Registry values of any type and length for every parameter.
void FuzzParameters(Reader& r) {
  sim::SimHost host;
  const std::u16string service = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\loomdrv";
  DriverParameters p;
  if (p.Init(&host, service.data(), static_cast<uint32_t>(service.size())) != kStatusSuccess) __builtin_trap();
  const char16_t* names[] = {kValueNumberOfCables,   kValueMaximumInstances, kValueMsPerInterrupt,
                             kValueMinimumRate,      kValueMaximumRate,      kValueMinimumBits,
                             kValueMaximumBits,      kValueMinimumChannels,  kValueMaximumChannels,
                             kValueFormatLimiting,   kValueVolumeControl,    kValueSourceLineTypes,
                             kValueConnectedSourceLines, kValueClockCorrection};
  while (r.n) {
    const uint8_t which = r.Byte();
    const std::u16string key = (which & 0x80 ? std::u16string(kProductKeyPath) : service + u"\\Parameters") +
                               (which & 0x40 ? u"" : u"\\Cable 1");
    std::vector<uint8_t> data(r.Byte() % 12);
    for (auto& b : data) b = r.Byte();
    host.PutValue(key, names[which % 14], r.Byte() % 12, data);
  }
  uint32_t cables = 0;
  if (p.LoadGlobal(&cables) != kStatusSuccess || cables < 1 || cables > 256) __builtin_trap();
  CableSettings s = DefaultCableSettings();
  p.LoadCable(0, &s);
  // (The connected mask keeps its default when a types mask without that
  // line was read; it is then simply never asked for.)
  if (!ValidFormatRange(s.range) || !ValidClockCorrection(s.clockCorrection) ||
      !ValidMsPerInterrupt(s.msPerInterrupt) || !ValidMaximumInstances(s.maximumInstances) ||
      !ValidFormatLimiting(s.formatLimiting) || !ValidSourceLineTypes(s.sourceLineTypes) ||
      s.connectedSourceLines == 0)
    __builtin_trap();
  if (host.OpenHandles() != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  switch (r.Byte() % 3) {
    case 0: FuzzConverter(r); break;
    case 1: FuzzCable(r); break;
    default: FuzzParameters(r); break;
  }
  return 0;
}

// Fuzz target for everything of the device side that an outside process
// feeds: control requests over a system buffer, property buffers and data
// formats. Every buffer is a heap block of exactly the size the handler is
// told, so any read or write past it is caught by AddressSanitizer.
//
// Input: byte 0 picks the target, the next bytes give lengths and selectors,
// the rest is the buffer contents.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/core/control_requests.h"
#include "driver/core/intersection_format.h"
#include "driver/core/property_answers.h"
#include "driver/core/property_filters.h"
#include "driver/core/sim/sim_host.h"

namespace {

using namespace velmora::driver;

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  uint32_t Word() { return Byte() | (Byte() << 8) | (Byte() << 16) | (static_cast<uint32_t>(Byte()) << 24); }
  // A length mostly near the interesting sizes, sometimes anything.
  uint32_t Length() {
    const uint8_t b = Byte();
    return (b & 0x80) ? Word() % 4096 : b;
  }
  std::vector<uint8_t> Bytes(size_t size) {
    std::vector<uint8_t> v(size, 0);
    const size_t take = size < n ? size : n;
    if (take) std::memcpy(v.data(), p, take);
    p += take;
    n -= take;
    return v;
  }
};

// A block of exactly `size` bytes (new[] of 0 still gives a distinct pointer
// that must not be touched).
std::unique_ptr<uint8_t[]> Exact(const std::vector<uint8_t>& content, size_t size) {
  std::unique_ptr<uint8_t[]> b(new uint8_t[size ? size : 1]);
  const size_t n = size < content.size() ? size : content.size();
  if (n) std::memcpy(b.get(), content.data(), n);
  return b;
}

struct World {
  World() {
    const std::u16string path = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\loomdrv";
    params.Init(&host, path.data(), static_cast<uint32_t>(path.size()));
    adapter.Init({&host, &host, &host}, &params, nullptr, 2, false);
    Cable* c;
    adapter.CreateCable(0, nullptr, &c);
    adapter.CreateCable(1, nullptr, &c);
    topo.Init(1);
    topo.Build(false, nullptr);
  }
  sim::SimHost host;
  DriverParameters params;
  Adapter adapter;
  CableTopology topo;
};

World& TheWorld() {
  static World* w = new World();  // lives for the whole run
  return *w;
}

void FuzzControl(Reader& r) {
  static const uint32_t kCodes[] = {kCtlGetDriverState,      kCtlGetCableInfo,        kCtlSetNumberOfCables,
                                    kCtlSetVolumeControl,    kCtlSetMsPerInterrupt,   kCtlSetFormatRange,
                                    kCtlSetFormatLimiting,   kCtlSetMaximumInstances, kCtlSetSourceLineTypes,
                                    kCtlSetConnectedSourceLines, kCtlSetClockCorrection};
  World& w = TheWorld();
  const uint8_t pick = r.Byte();
  const uint32_t code = pick < 0xF0 ? kCodes[pick % 11] : r.Word();
  const uint32_t in = r.Length(), out = r.Length();
  const bool mayChange = (r.Byte() & 1) != 0;
  const uint32_t size = in > out ? in : out;
  std::vector<uint8_t> content = r.Bytes(size);
  if (size >= 4 && (pick & 0x40) == 0) {  // mostly a valid version word, to get past it
    content[0] = 3;
    content[1] = content[2] = content[3] = 0;
  }
  auto buffer = Exact(content, size);
  const ControlAnswer a = HandleControlRequest(w.adapter, ControlRequest{code, size ? buffer.get() : nullptr, in, out, mayChange});
  if (a.information > out) __builtin_trap();  // would return more than the caller's buffer
  w.host.ClearWrites();
}

void FuzzProperty(Reader& r) {
  World& w = TheWorld();
  const uint8_t which = r.Byte();
  static const uint32_t kVerbs[] = {kPropGet, kPropSet, kPropBasicSupport, 0};
  const uint32_t verb = kVerbs[r.Byte() & 3];
  const uint32_t instanceSize = r.Length() % 64, valueSize = r.Length();
  auto instance = Exact(r.Bytes(instanceSize), instanceSize);
  auto value = Exact(r.Bytes(valueSize), valueSize);
  PropertyRequest p{verb, instanceSize ? instance.get() : nullptr, instanceSize, valueSize ? value.get() : nullptr,
                    valueSize};
  uint32_t config = 3;
  if (which & 0x80) {  // the filters' dispatch, as the kernel glue calls it
    Cable& cable = *w.adapter.FindCable(which & 1);
    const FilterProperty fp = static_cast<FilterProperty>(r.Byte() % 8);
    if (which & 0x40) {
      AnswerTopologyProperty(fp, p, cable, r.Byte() % 12);
    } else {
      static FixedLevelTarget levels;
      AnswerWaveProperty(fp, p, cable, nullptr, levels);
    }
    return;
  }
  switch (which % 8) {
    case 0:
      AnswerBasicSupport(p, kPropGet | kPropBasicSupport, kVtUi4);
      break;
    case 1:
      AnswerVolumeBasicSupport(p, 0x203, r.Byte() % 12);
      break;
    case 2: {
      LineLevelTarget t(*w.topo.Line(r.Byte() % w.topo.LineCount()));
      AnswerVolumeLevel(p, t);
      break;
    }
    case 3:
      AnswerLineMute(p, *w.topo.Line(r.Byte() % w.topo.LineCount()));
      break;
    case 4:
      AnswerJackDescription(p, w.topo);
      break;
    case 5:
      AnswerSamplingRate(p, 48000, [](void*, uint32_t) -> NtStatus { return kStatusSuccess; }, nullptr);
      break;
    case 6:
      AnswerChannelConfig(p, &config);
      break;
    default:
      AnswerCpuResources(p);
      break;
  }
  // An answer may claim the needed size only with an overflow status; the
  // rest is checked by the exact-size blocks.
}

void FuzzFormats(Reader& r) {
  World& w = TheWorld();
  const uint8_t which = r.Byte();
  const uint32_t size = r.Length(), resultSize = r.Length();
  std::vector<uint8_t> content = r.Bytes(size);
  // Most inputs start like an audio PCM format so the parsers go deep.
  if (size >= 64 && (which & 0x10) == 0) {
    KsDataFormat head;
    std::memcpy(&head, content.data(), sizeof(head));
    head.MajorFormat = kFormatTypeAudio;
    head.SubFormat = kSubtypePcm;
    if (which & 0x20) head.Specifier = (which & 0x40) ? kSpecifierDsound : kSpecifierWaveFormatEx;
    std::memcpy(content.data(), &head, sizeof(head));
  }
  auto data = Exact(content, size);
  switch (which % 3) {
    case 0: {
      auto result = Exact({}, resultSize);
      uint32_t length = 0;
      DataRangeIntersection(size ? data.get() : nullptr, size, w.adapter.FindCable(0)->wave.OfferedRange(),
                            resultSize ? result.get() : nullptr, resultSize, &length);
      if (length > resultSize && resultSize != 0) __builtin_trap();
      break;
    }
    case 1: {
      WaveFormatExtensible f;
      ParseStreamFormat(size ? data.get() : nullptr, size, &f);
      break;
    }
    default: {
      PropertyRequest p{kPropSet, nullptr, 0, size ? data.get() : nullptr, size};
      AnswerProposedFormat(p, which & 2, [](void* c, const WaveFormatExtensible& f) {
        return static_cast<CableWave*>(c)->CheckStreamFormat(f);
      }, &w.adapter.FindCable(0)->wave);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  switch (r.Byte() % 3) {
    case 0:
      FuzzControl(r);
      break;
    case 1:
      FuzzProperty(r);
      break;
    default:
      FuzzFormats(r);
      break;
  }
  return 0;
}

// The control interface against the simulated kernel host: request layouts,
// every refusal, busy checks per cable and per adapter, write-back to both
// registry locations, the restart-needed flag and the change-right check.
#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "driver/core/control_requests.h"
#include "driver/core/property_answers.h"
#include "driver/core/sim/sim_host.h"

namespace velmora::driver {
namespace {

const std::u16string kService = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\loomdrv";
const std::u16string kParameters = kService + u"\\Parameters";
const std::u16string kProduct = kProductKeyPath;

class RecordingDevices : public DeviceServices {
 public:
  NtStatus RenewTopologyInterface(const char16_t* name) override {
    renewed.push_back(std::u16string(name));
    return result;
  }
  std::vector<std::u16string> renewed;
  NtStatus result = kStatusSuccess;
};

// A request buffer: version word, then 32-bit fields.
struct Buffer {
  explicit Buffer(std::vector<uint32_t> words, uint32_t version = 3, uint32_t size = 0) {
    words.insert(words.begin(), version);
    bytes.resize(size ? size : words.size() * 4, 0);
    std::memcpy(bytes.data(), words.data(), std::min(bytes.size(), words.size() * 4));
  }
  uint32_t U32(size_t at) const {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  std::vector<uint8_t> bytes;
};

class Control : public testing::Test {
 protected:
  void SetUp() override { Start(2); }
  void TearDown() override { Stop(); }

  void Start(uint32_t cables) {
    ASSERT_EQ(params.Init(&host, kService.data(), static_cast<uint32_t>(kService.size())), kStatusSuccess);
    adapter.Init({&host, &host, &host}, &params, &devices, cables, false);
    for (uint32_t i = 0; i < cables; ++i) {
      Cable* c = nullptr;
      ASSERT_EQ(adapter.CreateCable(i, nullptr, &c), kStatusSuccess);
    }
    host.ClearWrites();
  }
  void Stop() {
    for (auto& s : streams) adapter.DestroyStream(s.cable, s.stream);
    streams.clear();
    adapter.Shutdown();
  }

  ControlAnswer Send(uint32_t code, Buffer& b, uint32_t in = ~0u, uint32_t out = ~0u, bool mayChange = true) {
    const uint32_t size = static_cast<uint32_t>(b.bytes.size());
    return HandleControlRequest(adapter, ControlRequest{code, b.bytes.data(), in == ~0u ? size : in,
                                                        out == ~0u ? size : out, mayChange});
  }
  NtStatus Set(uint32_t code, uint32_t cable, uint32_t value) {
    Buffer b({cable, value});
    return Send(code, b).status;
  }

  // A render stream in ACQUIRE on `cable` (attached to the cable).
  void OpenStream(uint32_t cable) {
    ports.push_back(std::make_unique<sim::SimPortStream>(1920, 1 << 16));
    CableStream* s = nullptr;
    Cable* c = adapter.FindCable(cable);
    ASSERT_EQ(adapter.NewStream(c, false, MakeCableFormat(48000, 16, 2), ports.back().get(), 42, &s),
              kStatusSuccess);
    ASSERT_EQ(s->SetState(kKsAcquire), kStatusSuccess);
    streams.push_back({c, s});
  }
  void CloseStreams() {
    for (auto& s : streams) adapter.DestroyStream(s.cable, s.stream);
    streams.clear();
  }

  bool Stored(uint32_t cable, const char16_t* name, uint32_t* product, uint32_t* service) {
    const std::u16string sub = u"\\Cable " + std::u16string(1, static_cast<char16_t>(u'1' + cable));
    return host.GetDword(kProduct + sub, name, product) && host.GetDword(kParameters + sub, name, service);
  }

  sim::SimHost host;
  DriverParameters params;
  RecordingDevices devices;
  Adapter adapter;
  struct Open {
    Cable* cable;
    CableStream* stream;
  };
  std::vector<Open> streams;
  std::vector<std::unique_ptr<sim::SimPortStream>> ports;
};

TEST_F(Control, Refusals) {
  struct Case {
    const char* what;
    uint32_t code;
    std::vector<uint32_t> words;
    uint32_t version;
    uint32_t in, out;  // ~0u: the buffer's size
    NtStatus status;
  };
  const uint32_t all = ~0u;
  const Case cases[] = {
      {"input below 4", kCtlGetDriverState, {}, 3, 3, 32, kStatusInvalidDeviceRequest},
      {"version 2", kCtlGetDriverState, {}, 2, 4, 32, kStatusInvalidDeviceRequest},
      {"version 4", kCtlGetCableInfo, {0}, 4, all, 100, kStatusInvalidDeviceRequest},
      {"unknown code below", 0x222000, {}, 3, 4, 32, kStatusInvalidDeviceRequest},
      {"unknown code above", 0x222030, {0, 1}, 3, all, all, kStatusInvalidDeviceRequest},
      {"not a request code", 0x222006, {}, 3, 4, 32, kStatusInvalidDeviceRequest},
      {"state with 8-byte input", kCtlGetDriverState, {0}, 3, 8, 32, kStatusInvalidDeviceRequest},
      {"state output below 32", kCtlGetDriverState, {}, 3, 4, 31, kStatusInvalidDeviceRequest},
      {"cable info input below 8", kCtlGetCableInfo, {0}, 3, 4, 100, kStatusInvalidDeviceRequest},
      {"cable info output below 100", kCtlGetCableInfo, {0}, 3, 8, 99, kStatusInvalidDeviceRequest},
      {"cable info unknown cable", kCtlGetCableInfo, {2}, 3, 8, 100, kStatusObjectNameNotFound},
      {"cable count without value", kCtlSetNumberOfCables, {}, 3, 4, 0, kStatusInvalidDeviceRequest},
      {"set without cable index", kCtlSetMsPerInterrupt, {}, 3, 4, 0, kStatusInvalidDeviceRequest},
      {"set unknown cable", kCtlSetMsPerInterrupt, {7, 5}, 3, all, 0, kStatusObjectNameNotFound},
      {"value buffer below 12", kCtlSetMsPerInterrupt, {0, 5}, 3, 11, 0, kStatusInvalidParameter},
      {"range buffer below 32", kCtlSetFormatRange, {0, 8000, 48000, 8, 16, 1, 2}, 3, 31, 0, kStatusInvalidParameter},
      {"volume flag 2", kCtlSetVolumeControl, {0, 2}, 3, all, 0, kStatusInvalidParameter},
      {"volume flag above a byte", kCtlSetVolumeControl, {0, 0x100}, 3, all, 0, kStatusSuccess},
      {"ms 0", kCtlSetMsPerInterrupt, {0, 0}, 3, all, 0, kStatusInvalidParameter},
      {"ms 21", kCtlSetMsPerInterrupt, {0, 21}, 3, all, 0, kStatusInvalidParameter},
      {"range min above max", kCtlSetFormatRange, {0, 44100, 22050, 8, 16, 1, 2}, 3, all, 0, kStatusInvalidParameter},
      {"range 9 channels", kCtlSetFormatRange, {0, 8000, 48000, 8, 16, 1, 9}, 3, all, 0, kStatusInvalidParameter},
      {"limiting 3", kCtlSetFormatLimiting, {0, 3}, 3, all, 0, kStatusInvalidParameter},
      {"instances 0", kCtlSetMaximumInstances, {0, 0}, 3, all, 0, kStatusInvalidParameter},
      {"instances 101", kCtlSetMaximumInstances, {0, 101}, 3, all, 0, kStatusInvalidParameter},
      {"types 0", kCtlSetSourceLineTypes, {0, 0}, 3, all, 0, kStatusInvalidParameter},
      {"types 8", kCtlSetSourceLineTypes, {0, 8}, 3, all, 0, kStatusInvalidParameter},
      {"connected 0", kCtlSetConnectedSourceLines, {0, 0}, 3, all, 0, kStatusInvalidParameter},
      {"connected 8 of 7", kCtlSetConnectedSourceLines, {0, 8}, 3, all, 0, kStatusInvalidParameter},
      {"clock 58654", kCtlSetClockCorrection, {0, 58654}, 3, all, 0, kStatusInvalidParameter},
      {"clock 72417", kCtlSetClockCorrection, {0, 72417}, 3, all, 0, kStatusInvalidParameter},
  };
  for (const Case& c : cases) {
    Buffer b(c.words, c.version, 104);
    const uint32_t in = c.in == all ? 4 * static_cast<uint32_t>(c.words.size() + 1) : c.in;
    const uint32_t out = c.out == all ? 0 : c.out;
    const ControlAnswer a = Send(c.code, b, in, out);
    EXPECT_EQ(a.status, c.status) << c.what;
    if (c.code != kCtlGetDriverState && c.code != kCtlGetCableInfo) {
      EXPECT_EQ(a.information, 0u) << c.what;
    }
  }
  // The volume flag is the byte at 8: 0x100 has a 0 there.
  EXPECT_FALSE(adapter.FindCable(0)->wave.VolumeControl());
  // Nothing refused was stored: the only writes are that flag, in both locations.
  EXPECT_EQ(host.Writes().size(), 2u);
  uint32_t p = 1, s = 1;
  ASSERT_TRUE(Stored(0, kValueVolumeControl, &p, &s));
  EXPECT_EQ(p + s, 0u);
}

TEST_F(Control, ChangesNeedTheRight) {
  const uint32_t codes[] = {kCtlSetNumberOfCables,   kCtlSetVolumeControl,        kCtlSetMsPerInterrupt,
                            kCtlSetFormatRange,      kCtlSetFormatLimiting,       kCtlSetMaximumInstances,
                            kCtlSetSourceLineTypes,  kCtlSetConnectedSourceLines, kCtlSetClockCorrection};
  for (uint32_t code : codes) {
    Buffer b({0, 1, 8000, 48000, 8, 16, 1, 2});
    EXPECT_EQ(Send(code, b, ~0u, 0, false).status, kStatusAccessDenied) << std::hex << code;
  }
  EXPECT_TRUE(host.Writes().empty());
  Buffer state({}, 3, 32);
  EXPECT_EQ(Send(kCtlGetDriverState, state, 4, 32, false).status, kStatusSuccess);
  Buffer info({1}, 3, 100);
  EXPECT_EQ(Send(kCtlGetCableInfo, info, 8, 100, false).status, kStatusSuccess);
}

TEST_F(Control, IdleCableValuesRefusedOnlyOnTheStreamingCable) {
  OpenStream(0);
  EXPECT_EQ(Set(kCtlSetMsPerInterrupt, 0, 10), kStatusStreamsActive);
  EXPECT_EQ(Set(kCtlSetVolumeControl, 0, 1), kStatusStreamsActive);
  EXPECT_EQ(Set(kCtlSetFormatLimiting, 0, 0), kStatusStreamsActive);
  Buffer range({0, 8000, 96000, 8, 24, 1, 6});
  EXPECT_EQ(Send(kCtlSetFormatRange, range, ~0u, 0).status, kStatusStreamsActive);
  EXPECT_EQ(adapter.FindCable(0)->wave.MsPerInterrupt(), 7u);

  EXPECT_EQ(Set(kCtlSetMsPerInterrupt, 1, 10), kStatusSuccess);
  EXPECT_EQ(adapter.FindCable(1)->wave.MsPerInterrupt(), 10u);
  uint32_t p = 0, s = 0;
  ASSERT_TRUE(Stored(1, kValueMsPerInterrupt, &p, &s));
  EXPECT_EQ(p, 10u);
  EXPECT_EQ(s, 10u);
  EXPECT_FALSE(Stored(0, kValueMsPerInterrupt, &p, &s));
}

TEST_F(Control, RestartValuesOnlyWithNoStreamOnTheAdapter) {
  OpenStream(1);  // a stream on the other cable still blocks cable 0
  EXPECT_EQ(Set(kCtlSetMaximumInstances, 0, 50), kStatusStreamsActive);
  EXPECT_EQ(Set(kCtlSetSourceLineTypes, 0, 3), kStatusStreamsActive);
  EXPECT_EQ(Set(kCtlSetConnectedSourceLines, 0, 1), kStatusStreamsActive);
  Buffer count({4});
  EXPECT_EQ(Send(kCtlSetNumberOfCables, count).status, kStatusStreamsActive);
  EXPECT_FALSE(adapter.RestartNeeded());
  CloseStreams();

  EXPECT_EQ(Set(kCtlSetMaximumInstances, 0, 50), kStatusSuccess);
  EXPECT_TRUE(adapter.RestartNeeded());
  uint32_t p = 0, s = 0;
  ASSERT_TRUE(Stored(0, kValueMaximumInstances, &p, &s));
  EXPECT_EQ(p, 50u);
  EXPECT_EQ(s, 50u);
  Buffer info({0}, 3, 100);
  ASSERT_EQ(Send(kCtlGetCableInfo, info, 8, 100).status, kStatusSuccess);
  EXPECT_EQ(info.U32(8), 20u) << "the running cable keeps its instances until a restart";
}

TEST_F(Control, ClockCorrectionAppliesAtOnceWhileStreaming) {
  OpenStream(0);
  host.Advance(10'000'000);
  EXPECT_EQ(Set(kCtlSetClockCorrection, 0, 0x10000), kStatusSuccess);  // same value: no restart of the clock
  EXPECT_EQ(Set(kCtlSetClockCorrection, 0, 66000), kStatusSuccess);
  const CableWave& w = adapter.FindCable(0)->wave;
  EXPECT_EQ(w.ClockCorrection(), 66000u);
  EXPECT_EQ(w.ClockStart(), host.Now());
  EXPECT_EQ(w.BytesDone(), 0u);
  uint32_t p = 0, s = 0;
  ASSERT_TRUE(Stored(0, kValueClockCorrection, &p, &s));
  EXPECT_EQ(p, 66000u);
  EXPECT_FALSE(adapter.RestartNeeded());
}

TEST_F(Control, NumberOfCables) {
  EXPECT_EQ(Set(kCtlSetNumberOfCables, 0, 0), kStatusSuccess);
  EXPECT_EQ(Set(kCtlSetNumberOfCables, 0, 257), kStatusSuccess);
  EXPECT_TRUE(host.Writes().empty());
  EXPECT_FALSE(adapter.RestartNeeded());
  EXPECT_EQ(Set(kCtlSetNumberOfCables, 0, 3), kStatusSuccess);  // the word at 4 (0) is the count
  EXPECT_TRUE(host.Writes().empty());
  Buffer b({5});
  EXPECT_EQ(Send(kCtlSetNumberOfCables, b).status, kStatusSuccess);
  uint32_t p = 0, s = 0;
  ASSERT_TRUE(host.GetDword(kProduct, kValueNumberOfCables, &p));
  ASSERT_TRUE(host.GetDword(kParameters, kValueNumberOfCables, &s));
  EXPECT_EQ(p, 5u);
  EXPECT_EQ(s, 5u);
  EXPECT_TRUE(adapter.RestartNeeded());
  EXPECT_EQ(adapter.CableCount(), 2u) << "the running driver keeps its cables";
}

TEST_F(Control, ConnectedMaskRenewsTheJackState) {
  EXPECT_EQ(Set(kCtlSetConnectedSourceLines, 1, 3), kStatusSuccess);
  ASSERT_EQ(devices.renewed.size(), 1u);
  EXPECT_EQ(devices.renewed[0], u"topo2");
  EXPECT_EQ(adapter.FindCable(1)->topology.ConnectedMask(), 3u);
  EXPECT_FALSE(adapter.RestartNeeded());

  devices.result = kStatusUnsuccessful;
  EXPECT_EQ(Set(kCtlSetConnectedSourceLines, 1, 1), kStatusSuccess);
  EXPECT_TRUE(adapter.RestartNeeded()) << "a failed re-enabling needs a restart";

  // Against a narrowed types mask the connected mask must stay a subset.
  EXPECT_EQ(Set(kCtlSetSourceLineTypes, 1, 1), kStatusSuccess);
  EXPECT_EQ(Set(kCtlSetConnectedSourceLines, 1, 2), kStatusInvalidParameter);
}

TEST_F(Control, ClientScenario) {
  int fileObject = 0, other = 0;
  adapter.HandleOpened();
  ASSERT_EQ(adapter.AddClient(&fileObject, true), kStatusSuccess);
  auto send = [&](uint32_t code, Buffer& b, uint32_t in, uint32_t out) {
    return HandleClientRequest(adapter, &fileObject, code, b.bytes.data(), in, out);
  };

  Buffer state({}, 3, 32);
  ControlAnswer a = send(kCtlGetDriverState, state, 4, 32);
  ASSERT_EQ(a.status, kStatusSuccess);
  EXPECT_EQ(a.information, 32u);
  const uint32_t expect[] = {4, 9, 0, 1655};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(state.U32(4 * i), expect[i]);
  EXPECT_EQ(state.bytes[16], 0);
  EXPECT_EQ(state.bytes[17], 0);
  EXPECT_EQ(state.U32(20), 2u);
  EXPECT_EQ(state.U32(24), 0u);
  EXPECT_EQ(state.U32(28), 1u);

  Buffer info({1}, 3, 100);
  a = send(kCtlGetCableInfo, info, 8, 100);
  ASSERT_EQ(a.status, kStatusSuccess);
  EXPECT_EQ(a.information, 100u);
  EXPECT_EQ(info.bytes[0], 0);
  EXPECT_EQ(info.U32(4), 7u);
  EXPECT_EQ(info.U32(8), 20u);
  const uint32_t range[] = {22050, 48000, 8, 16, 1, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(info.U32(12 + 4 * i), range[i]);
  for (int i = 36; i < 76; ++i) EXPECT_EQ(info.bytes[i], 0) << "no cable format yet";
  EXPECT_EQ(info.U32(84), 1u);
  EXPECT_EQ(info.U32(88), 7u);
  EXPECT_EQ(info.U32(92), 2u);
  EXPECT_EQ(info.U32(96), 0x10000u);

  Buffer vol({1, 1}, 3, 12);
  EXPECT_EQ(send(kCtlSetVolumeControl, vol, 12, 0).status, kStatusSuccess);
  Buffer fmt({1, 8000, 96000, 8, 24, 1, 6});
  EXPECT_EQ(send(kCtlSetFormatRange, fmt, 32, 0).status, kStatusSuccess);
  Buffer lim({1, 0});
  EXPECT_EQ(send(kCtlSetFormatLimiting, lim, 12, 0).status, kStatusSuccess);

  struct Want {
    const char16_t* name;
    uint32_t value;
  };
  const Want wants[] = {{kValueVolumeControl, 1},   {kValueMinimumRate, 8000},    {kValueMaximumRate, 96000},
                        {kValueMinimumBits, 8},     {kValueMaximumBits, 24},      {kValueMinimumChannels, 1},
                        {kValueMaximumChannels, 6}, {kValueFormatLimiting, 0}};
  for (const Want& w : wants) {
    uint32_t p = 0, s = 0;
    ASSERT_TRUE(Stored(1, w.name, &p, &s));
    EXPECT_EQ(p, w.value);
    EXPECT_EQ(s, w.value);
  }

  // With a stream open the cable information reports it and its format.
  OpenStream(1);
  Buffer after({1}, 3, 100);
  ASSERT_EQ(send(kCtlGetCableInfo, after, 8, 100).status, kStatusSuccess);
  EXPECT_EQ(after.bytes[0], 1);
  EXPECT_EQ(after.U32(80), 1u);
  EXPECT_EQ(after.U32(76), 0u);
  WaveFormatExtensible f;
  std::memcpy(&f, after.bytes.data() + 36, sizeof(f));
  EXPECT_EQ(f.wFormatTag, kWaveFormatExtensible);
  EXPECT_EQ(f.nSamplesPerSec, 48000u);
  Buffer busy({}, 3, 32);
  ASSERT_EQ(send(kCtlGetDriverState, busy, 4, 32).status, kStatusSuccess);
  EXPECT_EQ(busy.U32(24), 1u);

  EXPECT_EQ(HandleClientRequest(adapter, &other, kCtlGetDriverState, busy.bytes.data(), 4, 32).status,
            kStatusInvalidDeviceRequest);
  EXPECT_TRUE(adapter.RemoveClient(&fileObject));
  EXPECT_FALSE(adapter.RemoveClient(&fileObject));
  EXPECT_EQ(adapter.ClientCount(), 0u);
}

// Control requests and topology level changes while another "CPU" runs the
// cable's tick: the handler's locking must keep them apart (run under tsan).
TEST_F(Control, RequestsWhileTheCableTicks) {
  OpenStream(0);
  CableStream* s = streams.back().stream;
  ports.back()->Write(std::vector<uint8_t>(1 << 15, 0x11));
  ASSERT_EQ(s->SetState(kKsPause), kStatusSuccess);
  ASSERT_EQ(s->SetState(kKsRun), kStatusSuccess);
  Cable* cable = adapter.FindCable(0);
  std::atomic<bool> stop{false};
  std::thread cpu([&] {
    while (!stop.load()) {
      host.Advance(10'000);
      host.FireTimers();
    }
  });
  // Start the requests once the tick demonstrably runs beside them.
  for (int wait = 0; wait < 10000 && ports.back()->HandedOut() == 0; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GT(ports.back()->HandedOut(), 0u) << "the tick never ran";
  for (uint32_t i = 0; i < 300; ++i) {
    EXPECT_EQ(Set(kCtlSetClockCorrection, 0, 0x10000 + (i % 2) * 100), kStatusSuccess);
    EXPECT_EQ(Set(kCtlSetMsPerInterrupt, 0, 5), kStatusStreamsActive);
    EXPECT_EQ(Set(kCtlSetMsPerInterrupt, 1, 1 + i % 20), kStatusSuccess);
    Buffer info({0}, 3, 100);
    ASSERT_EQ(Send(kCtlGetCableInfo, info, 8, 100).status, kStatusSuccess);
    EXPECT_EQ(info.U32(80), 1u);
    cable->wave.LockIdle();
    LineLevelTarget(*cable->topology.Line(0)).SetLevel(i % 8, -0x10000 * static_cast<int32_t>(i % 50));
    cable->wave.Unlock();
  }
  stop = true;
  cpu.join();
}

TEST_F(Control, TwoCablesNameTheirSubdevices) {
  std::vector<std::u16string> names;
  for (uint32_t i = 0; i < 2; ++i) {
    Cable* c = adapter.FindCable(i);
    ASSERT_NE(c, nullptr);
    names.push_back(c->topology.SubdeviceName());
    names.push_back(c->waveName);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"topo1", u"wave1", u"topo2", u"wave2"}));
  EXPECT_EQ(adapter.FindCable(2), nullptr);
}

TEST_F(Control, CablesTakeTheirRegistryValues) {
  Stop();
  host.PutDword(kProduct + u"\\Cable 2", kValueSourceLineTypes, 5);
  host.PutDword(kProduct + u"\\Cable 2", kValueConnectedSourceLines, 5);
  host.PutDword(kParameters + u"\\Cable 2", kValueMaximumInstances, 3);
  Start(2);
  Cable* second = adapter.FindCable(1);
  EXPECT_EQ(second->topology.LineCount(), 3u);
  EXPECT_EQ(second->topology.PinCount(), 5u);
  EXPECT_EQ(second->topology.ConnectedMask(), 5u);
  EXPECT_EQ(second->maximumInstances, 3u);
  EXPECT_EQ(adapter.FindCable(0)->topology.LineCount(), 4u);
  Buffer info({1}, 3, 100);
  ASSERT_EQ(Send(kCtlGetCableInfo, info, 8, 100).status, kStatusSuccess);
  EXPECT_EQ(info.U32(8), 3u);
  EXPECT_EQ(info.U32(88), 5u);
  EXPECT_EQ(info.U32(92), 5u);
}

// The simulated registry with key creation that can be refused.
class RefusingWrites final : public KernelRegistry {
 public:
  explicit RefusingWrites(sim::SimHost& h) : h_(h) {}
  NtStatus refuse = kStatusSuccess;
  NtStatus OpenKey(const char16_t* p, uint32_t a, KeyHandle* k) override { return h_.OpenKey(p, a, k); }
  NtStatus CreateKey(const char16_t* p, uint32_t a, KeyHandle* k) override {
    return refuse != kStatusSuccess ? refuse : h_.CreateKey(p, a, k);
  }
  NtStatus QueryValuePartial(KeyHandle k, const char16_t* n, void* b, uint32_t l, uint32_t* r) override {
    return h_.QueryValuePartial(k, n, b, l, r);
  }
  NtStatus SetValue(KeyHandle k, const char16_t* n, uint32_t t, const void* d, uint32_t l) override {
    return h_.SetValue(k, n, t, d, l);
  }
  void CloseKey(KeyHandle k) override { h_.CloseKey(k); }

 private:
  sim::SimHost& h_;
};

TEST(ControlRegistry, RefusedWritesAreReportedOnlyWhereTheyCount) {
  sim::SimHost sim;
  RefusingWrites registry(sim);
  DriverParameters params;
  ASSERT_EQ(params.Init(&registry, kService.data(), static_cast<uint32_t>(kService.size())), kStatusSuccess);
  RecordingDevices devices;
  Adapter adapter;
  adapter.Init({&sim, &sim, &sim}, &params, &devices, 1, false);
  Cable* c = nullptr;
  ASSERT_EQ(adapter.CreateCable(0, nullptr, &c), kStatusSuccess);
  const NtStatus denied = static_cast<NtStatus>(0xC0000022u);  // what the registry answered
  registry.refuse = denied;

  struct Case {
    uint32_t code;
    std::vector<uint32_t> words;
    NtStatus status;
  };
  const Case cases[] = {
      {kCtlSetNumberOfCables, {4}, denied},        {kCtlSetMaximumInstances, {0, 10}, denied},
      {kCtlSetSourceLineTypes, {0, 3}, denied},     {kCtlSetConnectedSourceLines, {0, 1}, denied},
      {kCtlSetMsPerInterrupt, {0, 9}, kStatusSuccess}, {kCtlSetVolumeControl, {0, 1}, kStatusSuccess},
      {kCtlSetFormatLimiting, {0, 2}, kStatusSuccess}, {kCtlSetClockCorrection, {0, 60000}, kStatusSuccess},
  };
  for (const Case& k : cases) {
    Buffer b(k.words);
    const ControlAnswer a = HandleControlRequest(
        adapter, ControlRequest{k.code, b.bytes.data(), static_cast<uint32_t>(b.bytes.size()), 0, true});
    EXPECT_EQ(a.status, k.status) << std::hex << k.code;
  }
  EXPECT_FALSE(adapter.RestartNeeded()) << "nothing was stored, so nothing waits for a restart";
  EXPECT_TRUE(devices.renewed.empty());
  // Values applied at once are applied even when they could not be stored.
  EXPECT_EQ(c->wave.MsPerInterrupt(), 9u);
  EXPECT_TRUE(c->wave.VolumeControl());
  EXPECT_EQ(c->wave.FormatLimiting(), 2u);
  EXPECT_EQ(c->wave.ClockCorrection(), 60000u);
  adapter.Shutdown();
}

TEST(ControlAdapter, NoMemoryForACable) {
  sim::SimHost host;
  DriverParameters params;
  const std::u16string path = kService;
  ASSERT_EQ(params.Init(&host, path.data(), static_cast<uint32_t>(path.size())), kStatusSuccess);
  Adapter adapter;
  adapter.Init({&host, &host, &host}, &params, nullptr, 1, false);
  host.FailAllocation(1);
  Cable* c = reinterpret_cast<Cable*>(1);
  EXPECT_EQ(adapter.CreateCable(0, nullptr, &c), kStatusInsufficientResources);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(adapter.AddClient(&host, false), kStatusSuccess);
  adapter.Shutdown();
  EXPECT_EQ(host.LiveAllocations(), 0u);
}

}  // namespace
}  // namespace velmora::driver

namespace velmora::driver {
namespace {

TEST(DriverEntry, WdmVersionFromTheNewestDown) {
  struct Case {
    const char* answers;  // which of 6.0, 1.30, 1.20, 1.10 answer ('1')
    uint32_t version;
  };
  const Case cases[] = {{"1111", 0x600}, {"0111", 0x502}, {"0011", 0x501}, {"0001", 0x500}, {"0000", 0}};
  for (const Case& c : cases) {
    static const char* answers;
    answers = c.answers;
    const uint32_t v = DetectWdmVersion([](uint8_t major, uint8_t minor) {
      const int slot = major == 6 ? 0 : minor == 0x30 ? 1 : minor == 0x20 ? 2 : 3;
      return answers[slot] == '1';
    });
    EXPECT_EQ(v, c.version) << c.answers;
    EXPECT_EQ(IsVistaOrLater(v), c.version == 0x600);
  }
}

TEST(Dispatch, ControlFileNameIsExactAndCaseSensitive) {
  struct Case {
    std::u16string name;
    bool control;
  };
  const std::u16string ref = kControlReference;
  std::u16string upper = ref;
  for (char16_t& ch : upper)
    if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - u'a' + u'A');
  const Case cases[] = {
      {u"\\" + ref, true},
      {u"\\" + upper, false},
      {ref, false},
      {u"\\" + ref + u"x", false},
      {u"\\" + ref.substr(0, ref.size() - 1), false},
      {u"\\{6994AD04-93EF-11D0-A3CC-00A0C9223196}\\wave1", false},
      {u"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsControlFileName(c.name.data(), static_cast<uint32_t>(c.name.size() * 2)), c.control)
        << std::string(c.name.begin(), c.name.end());
  }
  const std::u16string good = u"\\" + ref;
  EXPECT_FALSE(IsControlFileName(good.data(), static_cast<uint32_t>(good.size() * 2 - 1)));
  EXPECT_FALSE(IsControlFileName(nullptr, 74));
}

}  // namespace
}  // namespace velmora::driver

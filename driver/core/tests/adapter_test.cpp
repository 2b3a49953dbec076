// The adapter's device start (a failed StartDevice leaves nothing behind that
// would refuse or confuse the next one) and the requests the device answers
// itself rather than the port: control opens, closes, cleanups and requests,
// and the standard bus interface.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "driver/core/control_adapter.h"
#include "driver/core/control_requests.h"
#include "driver/core/device_dispatch.h"
#include "driver/core/sim/sim_host.h"

namespace velmora::driver {
namespace {

const std::u16string kService = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\loomdrv";

class CountingNames : public MediaCategoryStore {
 public:
  NtStatus Register(const Guid& g, const char16_t*) override {
    ++live[g.data1];
    return kStatusSuccess;
  }
  void Remove(const Guid& g) override {
    if (live.count(g.data1) != 0 && --live[g.data1] == 0) live.erase(g.data1);
  }
  std::map<uint32_t, int> live;  // by Data1, which carries the cable index
};

// Stands in for portcls: refuses the power registration or one cable's
// subdevices once.
class Starter : public DeviceStarter {
 public:
  NtStatus RegisterPowerManagement() override {
    ++powerCalls;
    return failPower-- == 1 ? kStatusInsufficientResources : kStatusSuccess;
  }
  NtStatus StartCable(Cable* cable) override {
    started.push_back(cable);
    return failCable >= 0 && cable->index == static_cast<uint32_t>(failCable) && failCableOnce-- == 1
               ? kStatusInsufficientResources
               : kStatusSuccess;
  }
  int failPower = 0;
  int failCable = -1;
  int failCableOnce = 0;
  int powerCalls = 0;
  std::vector<Cable*> started;
};

TEST(AdapterStart, AFailedStartLetsTheNextOneStartCleanly) {
  struct Case {
    const char* what;
    bool power;
    int cable;
  };
  for (const Case& c : {Case{"power management", true, -1}, Case{"first cable", false, 0},
                        Case{"last cable", false, 2}}) {
    SCOPED_TRACE(c.what);
    sim::SimHost host;
    DriverParameters params;
    ASSERT_EQ(params.Init(&host, kService.data(), static_cast<uint32_t>(kService.size())), kStatusSuccess);
    const size_t baseline = host.LiveAllocations();
    CountingNames names;
    Adapter adapter;
    adapter.Init({&host, &host, &host}, &params, nullptr, 3, true);
    Starter starter;
    starter.failPower = c.power ? 1 : 0;
    starter.failCable = c.cable;
    starter.failCableOnce = 1;

    EXPECT_EQ(adapter.StartDevice(&names, starter), kStatusInsufficientResources);
    EXPECT_FALSE(adapter.Started());
    EXPECT_EQ(adapter.CablesCreated(), 0u);
    EXPECT_EQ(adapter.FindCable(0), nullptr);
    EXPECT_TRUE(names.live.empty());  // the failed attempt's media names are gone

    starter.started.clear();
    ASSERT_EQ(adapter.StartDevice(&names, starter), kStatusSuccess);
    EXPECT_TRUE(adapter.Started());
    ASSERT_EQ(starter.started.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(starter.started[i]->index, i);
      EXPECT_EQ(adapter.FindCable(i), starter.started[i]);
    }
    EXPECT_EQ(adapter.CablesCreated(), 3u);
    EXPECT_EQ(names.live.size(), 12u);  // four lines (types mask 7) of three cables
    EXPECT_EQ(adapter.StartDevice(&names, starter), kStatusAdapterExists);
    EXPECT_EQ(starter.powerCalls, 2);

    adapter.Shutdown();
    EXPECT_EQ(host.LiveAllocations(), baseline);
  }
}

// Stands in for the IRP's way to portcls and the opener's token.
class Platform : public IrpPlatform {
 public:
  NtStatus ForwardToPort() override {
    ++forwarded;
    return portStatus;
  }
  bool CallerMayChange() override { return mayChange; }
  NtStatus portStatus = kStatusSuccess;
  bool mayChange = true;
  int forwarded = 0;
};

class Dispatch : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(params.Init(&host, kService.data(), static_cast<uint32_t>(kService.size())), kStatusSuccess);
    adapter.Init({&host, &host, &host}, &params, nullptr, 1, false);
    ASSERT_EQ(adapter.StartDevice(nullptr, starter), kStatusSuccess);
  }
  void TearDown() override { adapter.Shutdown(); }

  sim::SimHost host;
  DriverParameters params;
  Adapter adapter;
  Starter starter;
  Platform platform;
};

const std::u16string kControlName = std::u16string(u"\\") + kControlReference;
uint32_t Bytes(const std::u16string& s) { return static_cast<uint32_t>(s.size() * 2); }

TEST_F(Dispatch, CreateSeparatesControlOpensFromTheRest) {
  std::u16string wrongCase = kControlName;
  wrongCase[2] = u'A';  // "\\8A81...": compared case-sensitively
  const std::u16string pin = u"\\{pin}";
  const struct {
    const char* what;
    const std::u16string* name;
    NtStatus port;
    bool here;
    NtStatus status;
    uint32_t clients, handles, forwarded;
  } cases[] = {
      {"control open", &kControlName, kStatusSuccess, true, kStatusSuccess, 1, 1, 0},
      {"another case", &wrongCase, kStatusSuccess, false, kStatusSuccess, 0, 1, 1},
      {"a pin the port opens", &pin, kStatusSuccess, false, kStatusSuccess, 0, 1, 1},
      {"a pin the port refuses", &pin, kStatusInvalidParameter, false, kStatusInvalidParameter, 0, 0, 1},
  };
  int file = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t clients = adapter.ClientCount(), handles = adapter.OpenHandles();
    platform.forwarded = 0;
    platform.portStatus = c.port;
    const IrpOutcome o = DispatchCreate(&adapter, &++file, c.name->data(), Bytes(*c.name), platform);
    EXPECT_EQ(o.completeHere, c.here);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(adapter.ClientCount() - clients, c.clients);
    EXPECT_EQ(adapter.OpenHandles() - handles, c.handles);
    EXPECT_EQ(platform.forwarded, static_cast<int>(c.forwarded));
    if (c.here) {
      EXPECT_EQ(o.boost, 8);
    }
  }
  // The opener's right to change parameters is recorded with its client.
  platform.mayChange = false;
  int reader = 0;
  ASSERT_TRUE(DispatchCreate(&adapter, &reader, kControlName.data(), Bytes(kControlName), platform).completeHere);
  EXPECT_FALSE(adapter.FindClient(&reader)->mayChange);
}

TEST_F(Dispatch, ControlOpensWaitForAStartedAdapter) {
  int file = 0;
  EXPECT_EQ(DispatchCreate(nullptr, &file, kControlName.data(), Bytes(kControlName), platform).status,
            kStatusDeviceNotReady);
  Adapter unstarted;
  unstarted.Init({&host, &host, &host}, &params, nullptr, 1, false);
  const IrpOutcome o = DispatchCreate(&unstarted, &file, kControlName.data(), Bytes(kControlName), platform);
  EXPECT_TRUE(o.completeHere);
  EXPECT_EQ(o.status, kStatusDeviceNotReady);
  EXPECT_EQ(unstarted.ClientCount(), 0u);
  EXPECT_EQ(platform.forwarded, 0);
  unstarted.Shutdown();
}

TEST_F(Dispatch, CloseCleanupAndRequestsOfAControlClientStayHere) {
  int control = 0, other = 0;
  ASSERT_TRUE(DispatchCreate(&adapter, &control, kControlName.data(), Bytes(kControlName), platform).completeHere);
  ASSERT_EQ(adapter.OpenHandles(), 1u);

  IrpOutcome o = DispatchCleanup(&adapter, &control, platform);
  EXPECT_TRUE(o.completeHere);
  EXPECT_EQ(o.status, kStatusSuccess);
  o = DispatchCleanup(&adapter, &other, platform);
  EXPECT_FALSE(o.completeHere);
  EXPECT_EQ(platform.forwarded, 1);

  uint8_t buffer[32] = {kControlVersion};  // the driver state request
  o = DispatchDeviceControl(&adapter, &control, kCtlGetDriverState, buffer, 4, 32, platform);
  EXPECT_TRUE(o.completeHere);
  EXPECT_EQ(o.status, kStatusSuccess);
  EXPECT_EQ(o.information, 32u);
  EXPECT_EQ(buffer[0], 4);  // version major
  o = DispatchDeviceControl(&adapter, &control, kCtlGetDriverState | 3, buffer, 4, 32, platform);  // method neither
  EXPECT_TRUE(o.completeHere);
  EXPECT_EQ(o.status, kStatusInvalidDeviceRequest);
  o = DispatchDeviceControl(&adapter, &other, kCtlGetDriverState, buffer, 4, 32, platform);
  EXPECT_FALSE(o.completeHere);
  EXPECT_EQ(platform.forwarded, 2);

  // A close the port refuses keeps the count; the control close frees its client.
  platform.portStatus = kStatusInvalidParameter;
  EXPECT_FALSE(DispatchClose(&adapter, &other, platform).completeHere);
  EXPECT_EQ(adapter.OpenHandles(), 1u);
  o = DispatchClose(&adapter, &control, platform);
  EXPECT_TRUE(o.completeHere);
  EXPECT_EQ(adapter.ClientCount(), 0u);
  EXPECT_EQ(adapter.OpenHandles(), 0u);
  platform.portStatus = kStatusSuccess;
  ASSERT_FALSE(DispatchCreate(&adapter, &other, u"\\x", 4, platform).completeHere);
  EXPECT_FALSE(DispatchClose(&adapter, &other, platform).completeHere);
  EXPECT_EQ(adapter.OpenHandles(), 0u);
  EXPECT_EQ(CompletionBoost(kStatusCancelled), 0);
}

TEST(BusInterface, OursOnlyWhenTheBusBelowHasNone) {
  const Guid other = kKsCategoryAudio;
  EXPECT_TRUE(IsBusInterfaceQuery(kPnpQueryInterface, &kBusInterfaceStandard));
  EXPECT_FALSE(IsBusInterfaceQuery(kPnpQueryInterface, &other));
  EXPECT_FALSE(IsBusInterfaceQuery(kPnpQueryInterface, nullptr));
  EXPECT_FALSE(IsBusInterfaceQuery(0x07, &kBusInterfaceStandard));
  const struct {
    NtStatus lower;
    bool buffer;
    uint32_t size;
    bool own;
    NtStatus status;
  } cases[] = {
      {kStatusSuccess, true, 72, false, kStatusSuccess},
      {kStatusUnsuccessful, true, 72, false, kStatusUnsuccessful},
      {kStatusNotSupported, true, 72, true, kStatusSuccess},
      {kStatusNotSupported, true, 80, true, kStatusSuccess},
      {kStatusNotSupported, true, 71, false, kStatusInvalidParameter},
      {kStatusNotSupported, false, 72, false, kStatusInvalidParameter},
  };
  for (const auto& c : cases) {
    const BusInterfaceDecision d = DecideBusInterface(c.lower, c.buffer, c.size, 72);
    EXPECT_EQ(d.supplyOwn, c.own) << c.lower << "/" << c.size;
    EXPECT_EQ(d.status, c.status) << c.lower << "/" << c.size;
  }
}

}  // namespace
}  // namespace velmora::driver

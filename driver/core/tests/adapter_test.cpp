// The adapter's device start: a failed StartDevice leaves nothing behind that
// would refuse or confuse the next one.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "driver/core/control_adapter.h"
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
    adapter.Init(&host, &params, nullptr, 3, true);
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

}  // namespace
}  // namespace velmora::driver

// The wizard's start-up request, handed byte for byte to the loopback
// driver's own control handler on its simulated host: the first cable's
// "Volume control" turns on and is stored.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "contracts/messages.h"
#include "contracts/names.h"
#include "driver/core/control_requests.h"
#include "driver/core/parameters.h"
#include "driver/core/sim/sim_host.h"
#include "installer/core/control_request.h"

namespace velmora::installer {
namespace {

const std::u16string kService = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\loomdrv";

TEST(ControlRequest, Bytes) {
  const auto bytes = VolumeControlRequest(0, true);
  const std::array<uint8_t, 12> want = {3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(bytes, want);
}

TEST(ControlRequest, TheDriverSwitchesVolumeControlOn) {
  driver::sim::SimHost host;
  driver::DriverParameters params;
  ASSERT_EQ(params.Init(&host, kService.data(), static_cast<uint32_t>(kService.size())), driver::kStatusSuccess);
  driver::Adapter adapter;
  adapter.Init({&host, &host, &host}, &params, nullptr, 2, false);
  for (uint32_t i = 0; i < 2; ++i) {
    driver::Cable* c = nullptr;
    ASSERT_EQ(adapter.CreateCable(i, nullptr, &c), driver::kStatusSuccess);
  }
  ASSERT_FALSE(adapter.FindCable(0)->wave.VolumeControl());

  auto bytes = VolumeControlRequest(0, true);
  const driver::ControlAnswer answer = driver::HandleControlRequest(
      adapter, driver::ControlRequest{contracts::kIoctlSetVolumeControl, bytes.data(), 12, 0, true});
  EXPECT_EQ(answer.status, driver::kStatusSuccess);
  EXPECT_EQ(answer.information, 0u);
  EXPECT_TRUE(adapter.FindCable(0)->wave.VolumeControl());
  EXPECT_FALSE(adapter.FindCable(1)->wave.VolumeControl());
  uint32_t stored = 0;
  EXPECT_TRUE(host.GetDword(kService + u"\\Parameters\\Cable 1", driver::kValueVolumeControl, &stored));
  EXPECT_EQ(stored, 1u);
  adapter.Shutdown();
}

TEST(ControlRequest, FileNameIsTheDriversControlName) {
  // The interface path as the system lists it: the class in lower case.
  const auto& g = contracts::kControlInterfaceClass;
  wchar_t cls[40];
  swprintf(cls, 40, L"{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.data1, g.data2, g.data3, g.data4[0],
           g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  const std::wstring path = std::wstring(L"\\\\?\\root#media#0000#") + cls;
  const std::wstring name = ControlFileName(path);
  ASSERT_EQ(name.compare(0, path.size(), path), 0);
  // What the driver sees as the file name of the open: "\" and the reference.
  const std::wstring tail = name.substr(path.size());
  const std::u16string tail16(tail.begin(), tail.end());
  EXPECT_TRUE(driver::IsControlFileName(tail16.data(), static_cast<uint32_t>(tail16.size() * 2)));
}

TEST(ControlRequest, UsableInterfaces) {
  EXPECT_TRUE(IsUsableControlInterface(0x1));
  EXPECT_TRUE(IsUsableControlInterface(0x3));
  EXPECT_FALSE(IsUsableControlInterface(0x0));
  EXPECT_FALSE(IsUsableControlInterface(0x5));
}

}  // namespace
}  // namespace velmora::installer

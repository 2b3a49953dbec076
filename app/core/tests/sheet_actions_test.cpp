// The pages' actions against a recording host: what reaches the mouse, the
// engine and the store, in which order.
#include "app/core/sheet_actions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/core/tests/memory_backend.h"

namespace velmora::app {
namespace {

class RecordingHost : public SheetHost {
 public:
  RecordingHost() { store.RegisterVendorKey(L"Orvalis"); }
  SettingsStore& Store() override { return store; }
  void SendReport(uint8_t c, uint8_t p1, uint8_t p2, uint8_t p3) override {
    char buf[40];
    std::snprintf(buf, sizeof buf, "report %02x %02x %02x %02x", c, p1, p2, p3);
    calls.push_back(buf);
  }
  void ReapplySettings() override { calls.push_back("reapply"); }
  void PreviewDelay(int ms) override { calls.push_back("delay " + std::to_string(ms)); }
  void ShowAdvancedMenu() override { calls.push_back("advanced"); }
  uint32_t OsMajorVersion() override { return 10; }

  testing::MemoryBackend reg;
  SettingsStore store{reg, L"C:\\p\\velmoraMouse.exe"};
  std::vector<std::string> calls;
};

TEST(SheetActions, GeneralTestReport) {
  struct Case {
    GeneralValues v;
    const char* report;
  } cases[] = {
      {{1, 2, 5, false}, "report 95 c5 02 00"},
      {{0, 1, 5, false}, "report 95 45 01 00"},  // master off: bit 7 clear, test bit set
      {{1, -1, 9, false}, "report 95 c9 00 00"},  // no rate selected: the first rate
      {{0, 0, 0, true}, "report 95 40 00 00"},
  };
  for (const Case& c : cases) {
    RecordingHost host;
    SendGeneralTest(host, c.v);
    EXPECT_EQ(host.calls, std::vector<std::string>{c.report});
    EXPECT_TRUE(host.reg.writes.empty());  // a test saves nothing
  }
}

TEST(SheetActions, HapticPreviews) {
  struct Case {
    void (*action)(SheetHost&, int);
    int selection;
    std::vector<std::string> calls;
  } cases[] = {
      {PreviewVibrationType, 2, {"report 92 02 00 00"}},
      {PreviewVibrationType, 0, {"report 92 00 00 00"}},
      {PreviewVibrationType, -1, {}},
      {PreviewAudioDelay, 3, {"delay 30"}},
      {PreviewAudioDelay, 10, {"delay 100"}},
      {PreviewAudioDelay, -1, {"delay 0"}},
  };
  for (const Case& c : cases) {
    RecordingHost host;
    c.action(host, c.selection);
    EXPECT_EQ(host.calls, c.calls) << c.selection;
    EXPECT_TRUE(host.reg.writes.empty());
  }
}

TEST(SheetActions, KeyApplyWaitsSendsThenStoresEachButton) {
  RecordingHost host;
  const KeySlot slots[2] = {{1, 0, 1, 116}, {}};  // Ctrl+Shift+F5; button 2 reset
  ApplyKeySlots(host, slots, [&](int ms) {
    host.calls.push_back("wait " + std::to_string(ms));
  });
  const std::vector<std::string> expected = {"wait 200", "report 93 01 03 3e", "wait 200",
                                             "report 94 00 00 00"};
  EXPECT_EQ(host.calls, expected);
  const std::vector<std::wstring> writes = {L"Ctrl", L"Alt", L"Shift", L"VKey",
                                            L"Ctrl", L"Alt", L"Shift", L"VKey"};
  EXPECT_EQ(host.reg.writes, writes);
  EXPECT_EQ(host.store.GetSettingInt(L"AssignKey1", L"VKey", 0), 116);
  EXPECT_EQ(host.store.GetSettingInt(L"AssignKey1", L"Shift", 0), 1);
  EXPECT_EQ(host.store.GetSettingInt(L"AssignKey2", L"VKey", 0), 255);
}

}  // namespace
}  // namespace velmora::app

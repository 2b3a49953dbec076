#include "app/core/app_settings.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/core/event_haptics.h"
#include "app/core/tests/memory_backend.h"

namespace velmora::app {
namespace {

class RecordingTargets : public ApplyTargets {
 public:
  std::vector<std::string> calls;
  uint32_t osMajor = 10;
  void SetHookData(int a, int b, int c, int d, int e, int f, int g) override {
    Log("SetHMData", {a, b, c, d, e, f, g});
  }
  void ReleaseHooks() override { Log("ReleaseHMHook", {}); }
  void InstallHooks() override { Log("InitHMHook", {}); }
  void EngineEnd() override { Log("HC_End", {}); }
  void EngineInit(int m) override { Log("HC_Init", {m}); }
  void EngineSetDelay(int v) override { Log("HC_SetDelay", {v}); }
  void EngineSetVibStage(int v) override { Log("HC_SetVibStage", {v}); }
  void EngineSetVibMode(int v) override { Log("HC_SetVibMode", {v}); }
  void EngineSetAudioCapture(int v) override { Log("HC_SetAudioCapture", {v}); }
  void SendReport(uint8_t c, uint8_t p1, uint8_t p2, uint8_t p3) override {
    char buf[64];
    std::snprintf(buf, sizeof buf, "report 00 %02x %02x %02x %02x", c, p1, p2, p3);
    calls.push_back(buf);
  }
  uint32_t OsMajorVersion() override { return osMajor; }

 private:
  void Log(const char* name, std::vector<int> args) {
    std::ostringstream o;
    o << name;
    for (int a : args) o << ' ' << a;
    calls.push_back(o.str());
  }
};

struct ApplyFixture : ::testing::Test {
  testing::MemoryBackend reg;
  SettingsStore store{reg, L"C:\\x\\velmoraMouse.exe"};
  RecordingTargets targets;
  AppliedSettings applied;
  void SetUp() override { store.RegisterVendorKey(contracts::kAppVendorKey); }
  void Put(const wchar_t* section, const wchar_t* name, int32_t v) {
    store.SetSettingInt(section, name, v);
  }
};

TEST_F(ApplyFixture, StartUpWithDefaultsPushesInOrder) {
  ApplySettings(store, targets, true, applied);
  const std::vector<std::string> expected = {
      "SetHMData 1 0 0 0 0 0 0", "report 00 95 85 00 00", "HC_SetDelay 0",
      "HC_SetVibStage 5",        "HC_SetVibMode 1",       "HC_SetAudioCapture 1",
  };
  EXPECT_EQ(targets.calls, expected);
  EXPECT_TRUE(applied.master);
  EXPECT_FALSE(applied.menuButton);
  EXPECT_TRUE(applied.hyperLink);
  EXPECT_FALSE(applied.navigateWeb);
  EXPECT_EQ(applied.detectionIntervalMs, 200);
  const std::vector<std::wstring> readOrder = {
      L"EnableHatic",      L"EnableMenuButton",   L"EnableHyperLink", L"EnableNavigateWeb",
      L"TypeMenuButton",   L"TypeHyperLink",      L"TypeNavigateWeb", L"EnableNewWindow",
      L"EnableCloseWindow", L"EnableResizeWindow", L"TypeNewWindow",  L"TypeCloseWindow",
      L"TypeResizeWindow", L"HapticVolume",       L"PolRate",         L"AjudioDelay",
      L"AudioType",        L"HapticDelay",        L"EnableAudio"};
  EXPECT_EQ(reg.reads, readOrder);
}

TEST_F(ApplyFixture, ReApplyRestartsHooksAndEngineBetweenReportAndSetters) {
  Put(L"Haptic", L"AjudioOutputMode", 1);
  Put(L"Haptic", L"AjudioDelay", 7);
  Put(L"General", L"HapticVolume", 9);
  Put(L"General", L"EnableHatic", 0);
  Put(L"General", L"PolRate", 2);
  Put(L"Haptic", L"EnableResizeWindow", 1);
  Put(L"Haptic", L"TypeCloseWindow", 2);
  Put(L"Haptic", L"EnableAudio", 0);
  reg.reads.clear();
  ApplySettings(store, targets, false, applied);
  const std::vector<std::string> expected = {
      "SetHMData 0 0 0 1 0 2 0", "report 00 95 09 02 00", "ReleaseHMHook", "HC_End",
      "HC_Init 1",               "InitHMHook",            "HC_SetDelay 70", "HC_SetVibStage 9",
      "HC_SetVibMode 1",         "HC_SetAudioCapture 0",
  };
  EXPECT_EQ(targets.calls, expected);
  // The output mode is read between the detection interval and "EnableAudio".
  ASSERT_GE(reg.reads.size(), 3u);
  EXPECT_EQ(reg.reads[reg.reads.size() - 3], L"HapticDelay");
  EXPECT_EQ(reg.reads[reg.reads.size() - 2], L"AjudioOutputMode");
  EXPECT_EQ(reg.reads.back(), L"EnableAudio");
}

TEST_F(ApplyFixture, ReApplyOutputModeDefaultFollowsOs) {
  for (uint32_t major : {5u, 6u}) {
    targets.calls.clear();
    targets.osMajor = major;
    ApplySettings(store, targets, false, applied);
    EXPECT_EQ(targets.calls[4], major < 6 ? "HC_Init 1" : "HC_Init 0");
  }
}

TEST_F(ApplyFixture, OutOfRangeValuesReachMouseAndEngineUnchanged) {
  Put(L"General", L"HapticVolume", 300);  // the report holds it to 9; the engine clamps its own
  Put(L"Haptic", L"TypeHyperLink", 3);
  Put(L"Haptic", L"HapticDelay", 9);
  ApplySettings(store, targets, true, applied);
  EXPECT_EQ(targets.calls[1], "report 00 95 89 00 00");
  EXPECT_EQ(targets.calls[3], "HC_SetVibStage 300");
  EXPECT_EQ(applied.typeHyperLink, 3);
  EXPECT_EQ(applied.detectionIntervalMs, 500);
}

TEST_F(ApplyFixture, TheStoredDelayReachesTheEngineAutoAsItsOwnValue) {
  struct {
    int32_t stored;
    const char* call;
  } cases[] = {{10, "HC_SetDelay 100"}, {11, "HC_SetDelay -1"}, {12, "HC_SetDelay 120"}};
  for (const auto& c : cases) {
    targets.calls.clear();
    Put(L"Haptic", L"AjudioDelay", c.stored);
    ApplySettings(store, targets, true, applied);
    EXPECT_EQ(targets.calls[2], c.call) << c.stored;
  }
}

TEST_F(ApplyFixture, MenuButtonStaysOffWhateverIsStored) {
  Put(L"Haptic", L"EnableMenuButton", 1);
  ApplySettings(store, targets, true, applied);
  EXPECT_FALSE(applied.menuButton);
  EXPECT_FALSE(MenuButtonHapticsOn(applied));
}

// The settings report that start-up sends, from what the registry holds: the
// master switch by its truth, the volume and the polling rate by their ranges,
// so that no stored value sets the test bit or turns haptics on or off.
TEST_F(ApplyFixture, SettingsReportFollowsTheStoredValuesTruthAndRange) {
  struct {
    int32_t master, volume, rate;
    const char* report;
  } cases[] = {
      {1, 5, 0, "report 00 95 85 00 00"},   {0, 5, 2, "report 00 95 05 02 00"},
      {1, 0, 1, "report 00 95 80 01 00"},   {1, 9, 2, "report 00 95 89 02 00"},
      {0, 200, 0, "report 00 95 09 00 00"}, {0, 0x1FF, 0, "report 00 95 09 00 00"},
      {1, 128, 0, "report 00 95 89 00 00"}, {1, -3, 0, "report 00 95 80 00 00"},
      {2, 5, 0, "report 00 95 85 00 00"},   {-1, 5, 0, "report 00 95 85 00 00"},
      {1, 5, 3, "report 00 95 85 00 00"},   {1, 5, -1, "report 00 95 85 00 00"},
      {1, 5, 258, "report 00 95 85 00 00"},
  };
  for (const auto& c : cases) {
    Put(L"General", L"EnableHatic", c.master);
    Put(L"General", L"HapticVolume", c.volume);
    Put(L"General", L"PolRate", c.rate);
    targets.calls.clear();
    ApplySettings(store, targets, true, applied);
    ASSERT_GE(targets.calls.size(), 2u);
    EXPECT_EQ(targets.calls[1], c.report) << c.master << " " << c.volume << " " << c.rate;
  }
}

}  // namespace
}  // namespace velmora::app

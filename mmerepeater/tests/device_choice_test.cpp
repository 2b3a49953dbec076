#include "mmerepeater/core/device_choice.h"

#include <gtest/gtest.h>

using namespace velmora::mmerepeater;

TEST(DeviceChoice, CaptureIsTheFirstDeviceNamedVirtual) {
  struct Case {
    std::vector<std::wstring> names;
    int expect;
  } cases[] = {
      {{L"PulseAudio", L"Monitor of Velmora Virtual Audi", L"Monitor of Speakers"}, 1},
      {{L"Line In (Virtual Cable)", L"Velmora Virtual Audio"}, 0},
      {{L"Microphone", L"virtual lowercase"}, kNoDevice},  // case-sensitive, as the engine
      {{}, kNoDevice},
  };
  for (const Case& k : cases) EXPECT_EQ(ChooseCaptureDevice(k.names), k.expect);
}

TEST(DeviceChoice, OutputFollowsTheStoredIndex) {
  const std::vector<std::wstring> outs = {L"Realtek HD Audio", L"Velmora Virtual Audio", L"USB Headset"};
  struct Case {
    const char* name;
    std::optional<uint32_t> stored;
    std::vector<std::wstring> outs;
    int mapperTarget;
    int device;
    uint32_t storedIndex;
    bool rerouted;
  } cases[] = {
      {"missing value: wave mapper", std::nullopt, outs, -1, kWaveMapper, 0, false},
      {"0: wave mapper", 0u, outs, 0, kWaveMapper, 0, false},
      {"1: first device", 1u, outs, -1, 0, 1, false},
      {"3: third device", 3u, outs, -1, 2, 3, false},
      {"device gone: wave mapper", 4u, outs, -1, kWaveMapper, 0, false},
      {"huge value: wave mapper", 0xFFFFFFFFu, outs, -1, kWaveMapper, 0, false},
      {"the loopback itself: first other device", 2u, outs, -1, 0, 2, true},
      {"mapper plays into the loopback", 0u, outs, 1, 0, 0, true},
      {"loopback only: nowhere", 1u, {L"Velmora Virtual Audio"}, -1, kNoDevice, 1, true},
      {"no devices: wave mapper", 1u, {}, -1, kWaveMapper, 0, false},
  };
  for (const Case& k : cases) {
    OutputChoice c = ChooseOutputDevice(k.stored, k.outs, k.mapperTarget);
    EXPECT_EQ(c.device, k.device) << k.name;
    EXPECT_EQ(c.storedIndex, k.storedIndex) << k.name;
    EXPECT_EQ(c.rerouted, k.rerouted) << k.name;
  }
}

TEST(DeviceChoice, OutputListEntryIsTheStoredIndex) {
  auto list = OutputListEntries({L"Speakers", L"Headset"});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], L"Wave mapper");
  EXPECT_EQ(list[2], L"Headset");
  // Entry 2 stored back gives device 1: the list and the value agree.
  EXPECT_EQ(ChooseOutputDevice(2u, {L"Speakers", L"Headset"}, -1).device, 1);
}

#include "mmerepeater/core/device_choice.h"

#include <gtest/gtest.h>

#include <cwctype>

#include "contracts/names.h"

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
  const std::vector<std::wstring> outs = {L"Speakers (Onboard Audio)", L"Velmora Virtual Audio", L"USB Headset"};
  struct Case {
    const char* name;
    std::optional<uint32_t> stored;
    std::vector<std::wstring> outs;
    int device;
    uint32_t storedIndex;
  } cases[] = {
      {"missing value: wave mapper", std::nullopt, outs, kWaveMapper, 0},
      {"0: wave mapper", 0u, outs, kWaveMapper, 0},
      {"1: first device", 1u, outs, 0, 1},
      {"3: third device", 3u, outs, 2, 3},
      {"device gone: wave mapper", 4u, outs, kWaveMapper, 0},
      {"huge value: wave mapper", 0xFFFFFFFFu, outs, kWaveMapper, 0},
      // Whether it is the loopback is heard, not read from its name.
      {"the loopback itself: tried first", 2u, outs, 1, 2},
      {"no devices: wave mapper", 1u, {}, kWaveMapper, 0},
  };
  for (const Case& k : cases) {
    OutputChoice c = ChooseOutputDevice(k.stored, k.outs);
    EXPECT_EQ(c.device, k.device) << k.name;
    EXPECT_EQ(c.storedIndex, k.storedIndex) << k.name;
  }
}

TEST(DeviceChoice, OutputCandidatesTryTheChoiceThenTheOthersLoopbackNamesLast) {
  const std::vector<std::wstring> wine = {L"PulseAudio", L"Velmora Virtual Audio", L"Speakers"};
  struct Case {
    const char* name;
    int chosen;
    std::vector<std::wstring> outs;
    std::vector<int> order;
  } cases[] = {
      {"the wave mapper", kWaveMapper, wine, {kWaveMapper, 0, 2, 1}},
      {"the default entry", 0, wine, {0, 2, 1}},
      {"the loopback's own entry", 1, wine, {1, 0, 2}},
      {"speakers", 2, wine, {2, 0, 1}},
      {"nothing else", kWaveMapper, {}, {kWaveMapper}},
  };
  for (const Case& k : cases) EXPECT_EQ(OutputCandidates(k.chosen, k.outs), k.order) << k.name;
}

TEST(DeviceChoice, OutputListEntryIsTheStoredIndex) {
  auto list = OutputListEntries({L"Speakers", L"Headset"});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], L"Wave mapper");
  EXPECT_EQ(list[2], L"Headset");
  // Entry 2 stored back gives device 1: the list and the value agree.
  EXPECT_EQ(ChooseOutputDevice(2u, {L"Speakers", L"Headset"}).device, 1);
}

TEST(DeviceChoice, ChosenOnlySwitchIsAWordOfItsOwn) {
  const std::wstring sw = velmora::contracts::kMmeRepeaterChosenOnly;
  std::wstring upper = sw;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  const struct {
    std::wstring arguments;
    bool chosenOnly;
  } cases[] = {{L"", false},           {sw, true},          {L"  " + upper + L"  ", true}, {L"/min " + sw, true},
               {sw + L"x", false},     {L"x" + sw, false},  {sw.substr(1), false}};
  for (const auto& c : cases)
    EXPECT_EQ(ChosenOnlyRequested(c.arguments), c.chosenOnly) << std::string(c.arguments.begin(), c.arguments.end());
}

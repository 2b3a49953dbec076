#include "mmerepeater/core/engine_status.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace velmora::mmerepeater;

TEST(EngineStatus, FollowsTheEngineMessages) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uintptr_t>> messages;
    const wchar_t* text;
  } cases[] = {
      {"nothing yet (started by the wizard)", {}, L"Engine: not connected"},
      {"engine started", {{4024, 0}}, L"Engine: running, sound capture off"},
      {"capture on", {{4024, 0}, {4028, 1}}, L"Engine: running, sound capture on"},
      {"any non-zero is on", {{4024, 0}, {4028, 7}}, L"Engine: running, sound capture on"},
      {"capture off again", {{4024, 0}, {4028, 1}, {4028, 0}}, L"Engine: running, sound capture off"},
      {"capture before start", {{4028, 1}}, L"Engine: running, sound capture on"},
      {"engine ended", {{4024, 0}, {4028, 1}, {4025, 0}}, L"Engine: ended"},
      {"restart after end clears capture", {{4028, 1}, {4025, 0}, {4024, 0}}, L"Engine: running, sound capture off"},
      {"vibration work", {{4024, 0}, {4029, 3}}, L"Engine: running, sound capture off, vibration work 3"},
      {"negative work value", {{4029, uintptr_t(-5)}}, L"Engine: not connected, vibration work -5"},
  };
  for (const Case& k : cases) {
    EngineStatus s;
    for (auto [msg, wp] : k.messages) EXPECT_TRUE(s.Apply(msg, wp)) << k.name;
    EXPECT_EQ(s.Text(), k.text) << k.name;
  }
  EngineStatus s;
  for (uint32_t other : {16u, 274u, 4023u, 4026u, 4027u, 4030u}) EXPECT_FALSE(s.Apply(other, 1)) << other;
  EXPECT_EQ(s.State(), EngineState::Unknown);
}

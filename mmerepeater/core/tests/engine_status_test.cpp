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
      {"engine started", {{kRmEngineInit, 0}}, L"Engine: running, sound capture off"},
      {"capture on", {{kRmEngineInit, 0}, {kRmAudioCapture, 1}}, L"Engine: running, sound capture on"},
      {"any non-zero is on", {{kRmEngineInit, 0}, {kRmAudioCapture, 7}}, L"Engine: running, sound capture on"},
      {"capture off again", {{kRmEngineInit, 0}, {kRmAudioCapture, 1}, {kRmAudioCapture, 0}}, L"Engine: running, sound capture off"},
      {"capture before start", {{kRmAudioCapture, 1}}, L"Engine: running, sound capture on"},
      {"engine ended", {{kRmEngineInit, 0}, {kRmAudioCapture, 1}, {kRmEngineEnd, 0}}, L"Engine: ended"},
      {"restart after end clears capture", {{kRmAudioCapture, 1}, {kRmEngineEnd, 0}, {kRmEngineInit, 0}}, L"Engine: running, sound capture off"},
      {"vibration work", {{kRmEngineInit, 0}, {kRmVibrationWork, 3}}, L"Engine: running, sound capture off, vibration work 3"},
      {"negative work value", {{kRmVibrationWork, uintptr_t(-5)}}, L"Engine: not connected, vibration work -5"},
  };
  for (const Case& k : cases) {
    EngineStatus s;
    for (auto [msg, wp] : k.messages) EXPECT_TRUE(s.Apply(msg, wp)) << k.name;
    EXPECT_EQ(s.Text(), k.text) << k.name;
  }
  EngineStatus s;
  for (uint32_t other : {velmora::contracts::kWmClose, velmora::contracts::kWmSysCommand, kRmEngineInit - 1,
                         kRmEngineEnd + 1, kRmAudioCapture - 1, kRmVibrationWork + 1}) EXPECT_FALSE(s.Apply(other, 1)) << other;
  EXPECT_EQ(s.State(), EngineState::Unknown);
}

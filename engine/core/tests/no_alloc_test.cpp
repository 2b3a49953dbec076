// The capture worker's whole path for one chunk -- analysis, Vibrate, the
// strength encoding and the mouse link's write -- allocates nothing.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/level_analyzer.h"
#include "engine/core/mouse_port.h"
#include "engine/core/tests/alloc_counter.h"
#include "engine/core/tests/analysis_fixtures.h"
#include "engine/core/tests/present_mouse.h"
#include "engine/core/vibrate.h"
#include "mouse/core/clock.h"
#include "mouse/core/hid.h"
#include "mouse/core/mouse_link.h"

namespace velmora::engine {
namespace {

class NoSleep : public Sleeper {
 public:
  void SleepMs(int) override {}
};

TEST(EngineAllocations, NoneWhileAnalysingAndReporting) {
  auto hid = std::make_unique<testing::PresentMouse>(/*record=*/false);
  testing::PresentMouse* mouse = hid.get();
  mouse::MouseLink link(std::move(hid), std::make_shared<mouse::SteadyMouseClock>());
  MouseLinkStrengthPort port(link);
  EngineValues values;
  values.LoadLowPass(kDefaultLowPassHz);
  values.LoadHighPass(kDefaultHighPassHz);
  NoSleep sleeper;
  Vibrator vibrator(values, port, sleeper);
  LevelAnalyzer analyzer(values, &vibrator);
  const std::vector<uint8_t> loud = testing::Pcm(testing::Tone(1470 * 40, 1000, 0.6));
  const std::vector<uint8_t> quiet(1470 * 2 * 40, 0);

  const long before = testing::ThreadAllocations();
  for (int i = 0; i < 40; ++i) {
    analyzer.AnalyzeChunk(loud.data() + i * 2940, 2940);
    if (i == 20) values.LoadHighPass(kModeHighPassHz);  // a reload on the way
  }
  for (int i = 0; i < 40; ++i) analyzer.AnalyzeChunk(quiet.data() + i * 2940, 2940);
  EXPECT_EQ(testing::ThreadAllocations() - before, 0);
  EXPECT_GT(mouse->writes.load(), 0);  // the reports did go out
}

}  // namespace
}  // namespace velmora::engine

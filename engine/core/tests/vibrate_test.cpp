#include "engine/core/vibrate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmora::engine {
namespace {

class RecordingPort : public StrengthPort {
 public:
  bool SendStrength(int s) override {
    sent.push_back(s);
    return accept;
  }
  std::vector<int> sent;
  bool accept = true;
};

class CountingSleeper : public Sleeper {
 public:
  void SleepMs(int ms) override { slept += ms; }
  int slept = 0;
};

TEST(StrengthFor, ScalesByStageTruncatesAndLimits) {
  const struct {
    float level, factor;
    int strength;
  } cases[] = {
      {0.5f, 0.6f, 30},   {2.0f, 1.0f, 100}, {0.999f, 1.0f, 99}, {1.0f, 0.3f, 30},
      {0.017f, 1.0f, 1},  {0.0099f, 1.0f, 0}, {-0.5f, 1.0f, 0},  {NAN, 1.0f, 0},
      {INFINITY, 0.1f, 100}, {1.0e30f, 1.0f, 100},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StrengthFor(c.level, c.factor), c.strength) << c.level << " x " << c.factor;
}

class VibrateTest : public ::testing::Test {
 protected:
  VibrateTest() : vibrator(values, port, sleeper) { values.stageFactor = 0.6f; }
  EngineValues values;
  RecordingPort port;
  CountingSleeper sleeper;
  Vibrator vibrator;
};

TEST_F(VibrateTest, NonZeroLevelSendsItsStrengthThenPauses) {
  const VibrateResult r = vibrator.Run(0.5f, 1);
  EXPECT_EQ(r.strength, 30);
  EXPECT_EQ(r.outcome, VibrateOutcome::kSent);
  EXPECT_EQ(port.sent, std::vector<int>{30});
  EXPECT_EQ(sleeper.slept, 2);
  port.accept = false;  // the link drops it (20 ms rule): still paused
  EXPECT_EQ(vibrator.Run(0.5f, 1).outcome, VibrateOutcome::kDropped);
  EXPECT_EQ(sleeper.slept, 4);
}

TEST_F(VibrateTest, SixZeroTicksPassSilentlyTheSeventhSendsZero) {
  std::vector<VibrateOutcome> got;
  for (int i = 0; i < 14; ++i) got.push_back(vibrator.Run(0.0f, 1).outcome);
  for (int i = 0; i < 14; ++i)
    EXPECT_EQ(got[i], (i % 7 == 6) ? VibrateOutcome::kSent : VibrateOutcome::kSkipped) << i;
  EXPECT_EQ(port.sent, (std::vector<int>{0, 0}));
  EXPECT_EQ(sleeper.slept, 0);  // zero reports never pause

  // A level in between restarts the count.
  for (int i = 0; i < 5; ++i) vibrator.Run(0.0f, 1);
  vibrator.Run(0.2f, 1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(vibrator.Run(0.0f, 1).outcome, VibrateOutcome::kSkipped);
  EXPECT_EQ(vibrator.Run(0.0f, 1).outcome, VibrateOutcome::kSent);
}

TEST_F(VibrateTest, StopReportAlwaysSendsZeroAndLeavesTheZeroRunAlone) {
  for (int i = 0; i < 5; ++i) vibrator.Run(0.0f, 1);
  for (int live : {0, 2, -1}) {
    const VibrateResult r = vibrator.Run(0.8f, live);  // level is ignored
    EXPECT_EQ(r.strength, 0);
    EXPECT_EQ(r.outcome, VibrateOutcome::kSent);
  }
  EXPECT_EQ(port.sent, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(sleeper.slept, 0);
  EXPECT_EQ(vibrator.Run(0.0f, 1).outcome, VibrateOutcome::kSkipped);  // sixth
  EXPECT_EQ(vibrator.Run(0.0f, 1).outcome, VibrateOutcome::kSent);     // seventh
}

}  // namespace
}  // namespace velmora::engine

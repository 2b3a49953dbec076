// OutputDevicePage's test cycle: one step per entry, 8 s apart, then the end.
#include <gtest/gtest.h>

#include <vector>

#include "installer/core/output_test.h"
#include "installer/core/wizard_texts.h"

namespace velmora::installer {
namespace {

TEST(OutputTestCycle, ThreeEntriesThreeStepsThenTheEnd) {
  OutputTestCycle cycle;
  EXPECT_EQ(cycle.State(), kOutputWaiting);
  std::vector<size_t> steps = {cycle.Start()};  // at 0 s
  EXPECT_EQ(cycle.State(), kOutputTesting);
  int ticks = 0;
  for (;;) {
    ++ticks;  // 8 s, 16 s, 24 s
    const auto step = cycle.Tick(3);
    if (!step) break;
    steps.push_back(*step);
  }
  EXPECT_EQ(steps, (std::vector<size_t>{0, 1, 2}));
  EXPECT_EQ(ticks, 3);  // the end comes with the third tick, at 24 s
  EXPECT_EQ(cycle.State(), kOutputTested);
  EXPECT_FALSE(cycle.Tick(3));  // a late tick changes nothing
  // Test again from state 3 starts a new cycle; showing the page resets it.
  EXPECT_EQ(cycle.Start(), 0u);
  EXPECT_EQ(cycle.Tick(3), 1u);
  cycle.Reset();
  EXPECT_EQ(cycle.State(), kOutputWaiting);
}

TEST(OutputTestCycle, StatusTexts) {
  EXPECT_EQ(OutputStatusText(kOutputWaiting, L""), kTextOutputWaiting);
  EXPECT_EQ(OutputStatusText(kOutputTesting, L"Speakers"), L"\"Speakers\"\r\nAudio Driver Testing....");
  EXPECT_EQ(OutputStatusText(kOutputTested, L"x"), kTextOutputTested);
  EXPECT_EQ(OutputStatusText(4, L"x"), L"");
}

}  // namespace
}  // namespace velmora::installer

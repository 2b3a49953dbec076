// What Exit and Advanced do in each way of hearing the PC's sound.
#include <gtest/gtest.h>

#include "app/core/sound_mode.h"

namespace velmora::app {
namespace {

TEST(SoundMode, ExitAndAdvancedFollowTheMode) {
  // The driver's way: the loopback is the default output, the repeater plays on.
  EXPECT_TRUE(ExitWarningApplies(false));
  EXPECT_EQ(AdvancedFor(false), AdvancedAction::RepeaterWindow);
  // The engine records the default output itself: no repeater, nothing to change.
  EXPECT_FALSE(ExitWarningApplies(true));
  EXPECT_EQ(AdvancedFor(true), AdvancedAction::ExplainNoRepeater);
}

}  // namespace
}  // namespace velmora::app

// The step a running stream takes next within a tick, from its state.
#include "driver/core/tick_steps.h"

#include <gtest/gtest.h>

namespace {

using namespace velmora::driver;

// Frames of 4 bytes (16-bit stereo) unless a case says otherwise.
StreamTickState State(uint32_t pending, uint32_t consumed, bool staging, bool complete, uint32_t room,
                      uint32_t frame = 4) {
  return {pending, consumed, staging, complete, room, frame};
}

TEST(TickSteps, Render) {
  struct Case {
    const char* what;
    StreamTickState s;
    uint32_t left;
    RenderStep step;
    uint32_t bytes;
  } cases[] = {
      {"converted audio first, as far as the tick goes", State(100, 20, false, false, 64), 50,
       RenderStep::kMixPending, 50},
      {"converted audio first, all of what is left", State(100, 80, true, true, 64), 50, RenderStep::kMixPending, 20},
      {"a complete staged frame is converted", State(0, 0, true, true, 64), 50, RenderStep::kConvertStaged, 0},
      {"an incomplete staged frame gathers on", State(0, 0, true, false, 64), 50, RenderStep::kGatherStaged, 0},
      {"the front piece ends inside a frame", State(0, 0, false, false, 3), 50, RenderStep::kBeginStaging, 4},
      {"six-channel 24-bit frame split", State(0, 0, false, false, 17, 18), 50, RenderStep::kBeginStaging, 18},
      {"a front piece of exactly one frame is whole", State(0, 0, false, false, 4), 50,
       RenderStep::kConvertFront, 4},
      {"six-channel 24-bit piece of exactly one frame", State(0, 0, false, false, 18, 18), 50,
       RenderStep::kConvertFront, 18},
      {"whole frames of the front piece", State(0, 0, false, false, 64), 50, RenderStep::kConvertFront, 64},
      {"whole frames, the partial rest left", State(0, 0, false, false, 66), 50, RenderStep::kConvertFront, 64},
      // Still a conversion: frames interpolated ahead may be due.
      {"no piece at all", State(0, 0, false, false, 0), 50, RenderStep::kConvertFront, 0},
      {"used up to the end", State(40, 40, false, false, 8), 50, RenderStep::kConvertFront, 8},
      {"no frame size yet", State(0, 0, false, false, 3, 0), 50, RenderStep::kConvertFront, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TickStep<RenderStep> got = NextRenderStep(c.s, c.left);
    EXPECT_EQ(got.step, c.step);
    EXPECT_EQ(got.bytes, c.bytes);
  }
}

TEST(TickSteps, Capture) {
  struct Case {
    const char* what;
    StreamTickState s;
    CaptureStep step;
    uint32_t bytes;
  } cases[] = {
      {"a staged frame goes out first", State(100, 0, true, false, 64), CaptureStep::kScatterStaged, 0},
      {"nothing converted: convert", State(0, 0, false, false, 64), CaptureStep::kConvert, 0},
      {"all converted audio used: convert", State(48, 48, false, false, 64), CaptureStep::kConvert, 0},
      {"no piece to fill", State(48, 0, false, false, 0), CaptureStep::kNoRoom, 0},
      {"room for less than a frame", State(48, 0, false, false, 3), CaptureStep::kBeginStaging, 4},
      {"six-channel 24-bit room short of a frame", State(180, 0, false, false, 10, 18),
       CaptureStep::kBeginStaging, 18},
      {"room for exactly one frame", State(48, 0, false, false, 4), CaptureStep::kCopyWhole, 4},
      {"whole frames, as many as the room takes", State(100, 0, false, false, 66), CaptureStep::kCopyWhole, 64},
      {"whole frames, as many as are left", State(100, 92, false, false, 66), CaptureStep::kCopyWhole, 8},
      {"no frame size yet", State(100, 0, false, false, 66, 0), CaptureStep::kNoRoom, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TickStep<CaptureStep> got = NextCaptureStep(c.s);
    EXPECT_EQ(got.step, c.step);
    EXPECT_EQ(got.bytes, c.bytes);
  }
}

}  // namespace

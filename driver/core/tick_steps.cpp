#include "driver/core/tick_steps.h"

namespace velmora::driver {

TickStep<RenderStep> NextRenderStep(const StreamTickState& s, uint32_t left) {
  if (s.pending > s.consumed) {
    const uint32_t k = s.pending - s.consumed;
    return {RenderStep::kMixPending, k < left ? k : left};
  }
  if (s.stagingComplete) return {RenderStep::kConvertStaged, 0};
  if (s.staging) return {RenderStep::kGatherStaged, 0};
  // Without a frame size there are no whole frames to take.
  if (s.frameBytes == 0) return {RenderStep::kConvertFront, 0};
  if (s.frontRoom > 0 && s.frontRoom < s.frameBytes) return {RenderStep::kBeginStaging, s.frameBytes};
  return {RenderStep::kConvertFront, s.frontRoom - s.frontRoom % s.frameBytes};
}

TickStep<CaptureStep> NextCaptureStep(const StreamTickState& s) {
  if (s.staging) return {CaptureStep::kScatterStaged, 0};
  if (s.pending <= s.consumed) return {CaptureStep::kConvert, 0};
  if (s.frontRoom == 0 || s.frameBytes == 0) return {CaptureStep::kNoRoom, 0};
  const uint32_t whole = s.frontRoom - s.frontRoom % s.frameBytes;
  if (whole == 0) return {CaptureStep::kBeginStaging, s.frameBytes};
  const uint32_t k = s.pending - s.consumed;
  return {CaptureStep::kCopyWhole, whole < k ? whole : k};
}

}  // namespace velmora::driver

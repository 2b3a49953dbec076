// What a running stream does next within a cable tick, decided from a few
// numbers of its state alone. The stream's render and capture loops
// (cable_stream.cpp) ask for one step at a time and only carry it out; the
// staging frame (mapping_queue.h) carries a frame that straddles two of the
// client's pieces.
#pragma once

#include <stdint.h>

namespace velmora::driver {

// Render: the client's audio, converted, is added into the mix.
enum class RenderStep : uint8_t {
  kMixPending,     // converted audio is left: add `bytes` of it to the mix
  kConvertStaged,  // the staging frame is complete: convert it
  kGatherStaged,   // the staging frame is incomplete: gather more of it
  kBeginStaging,   // the front piece holds less than a frame: stage `bytes` (one frame)
  kConvertFront,   // convert the `bytes` of whole frames the front piece holds (0: none)
};

// Capture: the mix, converted, goes into the client's pieces.
enum class CaptureStep : uint8_t {
  kScatterStaged,  // a staged frame is going out over the pieces: go on
  kNoRoom,         // converted audio is left but the client gives no room
  kBeginStaging,   // room for less than a frame: the next `bytes` (one frame) go out staged
  kCopyWhole,      // copy `bytes` of whole frames into the front piece
  kConvert,        // nothing converted is left: convert more of the mix
};

template <class Step>
struct TickStep {
  Step step;
  uint32_t bytes;
};

// pending/consumed: the stream's converted audio and how much of it is
// used; staging/stagingComplete: the staging frame's state; frontRoom: what
// the front piece has left (0 without one); frameBytes: the stream's frame.
struct StreamTickState {
  uint32_t pending;
  uint32_t consumed;
  bool staging;
  bool stagingComplete;
  uint32_t frontRoom;
  uint32_t frameBytes;
};

// `left` is what the tick still has to mix (render) and is not used by
// capture, where converted audio moves in whole frames.
TickStep<RenderStep> NextRenderStep(const StreamTickState& s, uint32_t left);
TickStep<CaptureStep> NextCaptureStep(const StreamTickState& s);

}  // namespace velmora::driver

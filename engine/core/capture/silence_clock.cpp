#include "engine/core/capture/silence_clock.h"

namespace velmora::engine {

uint32_t SilenceClock::ZerosOwed(uint64_t nowUs) {
  if (nowUs <= markUs_) return 0;
  uint64_t gap = nowUs - markUs_;
  if (!idle_ && gap < kSlackUs) return 0;
  idle_ = true;
  markUs_ = nowUs;
  if (gap > kMaxGapUs) {
    gap = kMaxGapUs;
    remainder_ = 0;
  }
  const uint64_t total = gap * kRate + remainder_;
  remainder_ = total % 1000000;
  return static_cast<uint32_t>(total / 1000000);
}

}  // namespace velmora::engine

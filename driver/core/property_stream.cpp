// The wave filter's volume nodes over a render stream's own levels.
#include "driver/core/property_answers.h"

namespace loom {

int32_t StreamLevelTarget::GetLevel(uint32_t channel) {
  int32_t level = 0;
  stream_.GetVolume(static_cast<int32_t>(channel), &level);
  return level;
}

void StreamLevelTarget::SetLevel(uint32_t channel, int32_t level) {
  stream_.SetVolume(static_cast<int32_t>(channel), level);
}

}  // namespace loom

#include "engine/core/sound_mapper.h"

namespace velmora::engine {

int PlaybackNameLength(uint32_t type, const wchar_t* data, uint32_t bytes, size_t capacityChars) {
  if (type != kRegSz && type != kRegExpandSz) return -1;
  if (bytes == 0) return 0;
  if (data == nullptr || (bytes % 2) != 0) return -1;
  const size_t chars = bytes / 2;
  if (chars > capacityChars || data[chars - 1] != L'\0') return -1;
  return static_cast<int>(chars);
}

}  // namespace velmora::engine

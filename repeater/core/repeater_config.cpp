#include "repeater/core/repeater_config.h"

#include "repeater/core/text_util.h"

namespace velmora::repeater {

int CountBits(uint32_t mask) {
  int n = 0;
  for (; mask; mask &= mask - 1) ++n;
  return n;
}

bool MaskMatchesChannels(uint32_t mask, uint32_t channels) {
  return mask == 0 || static_cast<uint32_t>(CountBits(mask)) == channels;
}

int FindChannelConfig(const std::string& name) {
  for (int i = 0; i < kChannelConfigCount; ++i)
    if (EqualsNoCase(name, kChannelConfigs[i].name)) return i;
  return -1;
}

int FindPriority(const std::string& name) {
  for (int i = 0; i < kPriorityCount; ++i)
    if (EqualsNoCase(name, kPriorities[i].name)) return i;
  return -1;
}

void ApplyChannelConfig(int index, Settings& s) {
  if (index <= kChanCfgCustom || index >= kChannelConfigCount) return;
  s.channelMask = kChannelConfigs[index].mask;
  s.channels = static_cast<uint32_t>(CountBits(s.channelMask));
}

bool ParseNumberField(const std::string& text, Range range, uint32_t& value) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (!range.Contains(v)) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace velmora::repeater

#include "repeater/core/window_rules.h"

namespace velmora::repeater {

Settings WindowSettings(const CommandLine& cl, int chanCfg) {
  Settings s = SettingsFrom(cl);
  ApplyChannelConfig(chanCfg, s);
  return s;
}

uint32_t MaskOfTickedBoxes(const bool (&ticked)[kSpeakerCount]) {
  uint32_t mask = 0;
  for (int i = 0; i < kSpeakerCount; ++i)
    if (ticked[i]) mask |= 1u << i;
  return mask;
}

int LevelMeterPositions(uint32_t mask, uint32_t channels, int (&positions)[kSpeakerCount]) {
  int count = 0;
  int position = -1;
  for (uint32_t j = 0; j < channels && count < kSpeakerCount; ++j) {
    if (mask == 0) {
      position = static_cast<int>(j);
    } else {
      do ++position;
      while (position < kSpeakerCount && !((mask >> position) & 1));
      if (position >= kSpeakerCount) break;
    }
    positions[count++] = position;
  }
  return count;
}

uint32_t PriorityClassAt(int selection) {
  return selection >= 0 && selection < kPriorityCount ? kPriorities[selection].value : kNormalPriorityClass;
}

}  // namespace velmora::repeater

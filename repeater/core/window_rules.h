// What the repeater window decides: the settings it opens with, the speaker
// mask of the ticked check boxes, which level meter shows which channel, and
// the priority class of the priority list's selection.
#pragma once

#include <cstdint>

#include "repeater/core/command_line.h"
#include "repeater/core/repeater_config.h"

namespace velmora::repeater {

// The settings the window opens with: the command line's numbers on the
// defaults, then the chosen channel configuration. Every configuration but
// "Custom" sets mask and channel count, so "/Channels" counts only with
// "Custom"; the channel field shows the count in use.
Settings WindowSettings(const CommandLine& cl, int chanCfg);

// The mask of the ticked speaker boxes; ticked[i] is the box of mask bit i.
uint32_t MaskOfTickedBoxes(const bool (&ticked)[kSpeakerCount]);

// The level meter (speaker position) of each channel: channel j shows on the
// j-th position whose bit is in the mask, or on position j when the mask is 0.
// Returns how many channels have a meter; positions[j] for those.
int LevelMeterPositions(uint32_t mask, uint32_t channels, int (&positions)[kSpeakerCount]);

// The process priority class of the priority list's selection; a selection
// outside the list (none) is "Normal".
uint32_t PriorityClassAt(int selection);

}  // namespace velmora::repeater

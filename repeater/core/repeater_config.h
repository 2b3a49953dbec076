// The repeater's settings: their ranges and defaults, the channel
// configurations, the priority classes and the speaker positions. The
// command line (command_line.h) and the window both set them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "contracts/wave_layout.h"

namespace velmora::repeater {

// Setting ranges, shared by the command line and the window's number fields.
struct Range {
  uint32_t min;
  uint32_t max;
  constexpr bool Contains(uint64_t v) const { return v >= min && v <= max; }
};
inline constexpr Range kRateRange{100, 1000000};
inline constexpr Range kBitsRange{8, 32};
inline constexpr Range kChannelsRange{1, 9};
inline constexpr Range kBufferMsRange{5, 10000};
inline constexpr Range kPartsRange{1, 256};

inline constexpr uint32_t kDefaultRate = 44100;
inline constexpr uint32_t kDefaultBits = 16;
inline constexpr uint32_t kDefaultChannels = 2;
inline constexpr uint32_t kDefaultMask = velmora::contracts::DefaultChannelMask(kDefaultChannels);
inline constexpr uint32_t kDefaultBufferMs = 200;
inline constexpr uint32_t kDefaultParts = 25;

struct ChannelConfig {
  const char* name;
  uint32_t mask;  // 0 for "Custom": the mask comes from the user
};
// List order is the order of the window's drop-down list. Every entry but
// "Custom" and "Surround" is the default layout of its channel count.
inline constexpr ChannelConfig kChannelConfigs[] = {
    {"Custom", 0},
    {"Mono", velmora::contracts::DefaultChannelMask(1)},
    {"Stereo", velmora::contracts::DefaultChannelMask(2)},
    {"Quadraphonic", velmora::contracts::DefaultChannelMask(4)},
    {"Surround", 0x107},
    {"5.1 surround", velmora::contracts::DefaultChannelMask(6)},
    {"7.1 home theater", velmora::contracts::DefaultChannelMask(8)},
};
inline constexpr int kChannelConfigCount = static_cast<int>(std::size(kChannelConfigs));
inline constexpr int kChanCfgCustom = 0;
inline constexpr int kChanCfgStereo = 2;

struct PriorityClass {
  const char* name;
  uint32_t value;  // the process priority class
};
inline constexpr PriorityClass kPriorities[] = {{"Normal", 0x20}, {"High", 0x80}, {"Realtime", 0x100}};
inline constexpr int kPriorityCount = static_cast<int>(std::size(kPriorities));
inline constexpr uint32_t kNormalPriorityClass = kPriorities[0].value;

// Speaker positions in mask bit order (check boxes and level meters of the window).
inline constexpr const char* kSpeakerNames[] = {"FL", "FR", "FC", "LF", "BL", "BR", "FLC", "FRC", "BC"};
inline constexpr int kSpeakerCount = static_cast<int>(std::size(kSpeakerNames));
static_assert(kSpeakerCount == static_cast<int>(kChannelsRange.max), "one speaker position per possible channel");

// Settings the command line and the window decide together.
struct Settings {
  uint32_t rate = kDefaultRate;
  uint32_t bits = kDefaultBits;
  uint32_t channels = kDefaultChannels;
  uint32_t channelMask = kDefaultMask;
  uint32_t bufferMs = kDefaultBufferMs;
  uint32_t parts = kDefaultParts;
};

int CountBits(uint32_t mask);
// A speaker mask fits a channel count when it is 0 (no layout) or has one
// position per channel.
bool MaskMatchesChannels(uint32_t mask, uint32_t channels);
int FindChannelConfig(const std::string& name);  // -1 when unknown (any case)
int FindPriority(const std::string& name);       // -1 when unknown (any case)

// Applies a channel configuration entry: the entry's mask and its bit count
// for every entry but "Custom"; "Custom" leaves both as they are.
void ApplyChannelConfig(int index, Settings& s);

// Reads a window number field: the whole text a decimal number inside the range.
bool ParseNumberField(const std::string& text, Range range, uint32_t& value);

}  // namespace velmora::repeater

// The choice made when the window opens: input and output device, channel
// configuration and priority, from the device lists, the command line and the
// wizard's stored output; and the wizard's device-list text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "repeater/core/command_line.h"
#include "repeater/core/device_entry.h"
#include "repeater/core/repeater_config.h"

namespace velmora::repeater {

// The capture devices' names that mark the loopback cable's input.
inline constexpr const char* kPreferredInputName = "Velmora Virtual";

struct DeviceChoice {
  bool ok = true;
  std::string error;     // the reason the window ends (exit 1)
  int input = -1;        // index in the capture list, -1 when the list is empty
  int output = 0;        // index in the output list, 0 = "None"
  int chanCfg = kChanCfgStereo;
  int priority = 0;
};
// capture/render: display names in enumeration order; storedOutput: the
// "KSAudioIdx" value, or a negative number when the key or value is missing.
DeviceChoice ChooseDevices(const CommandLine& cl, const std::vector<std::string>& capture,
                           const std::vector<std::string>& render, int64_t storedOutput);

// The text of the WM_COPYDATA device-list message: name ":" path "," per
// render device in list order. The terminating zero belongs to the message.
std::string DeviceListText(const std::vector<DeviceEntry>& render);

}  // namespace velmora::repeater

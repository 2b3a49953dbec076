// The command line comes from whoever starts the program: any bytes, any length.
#include <cstddef>
#include <cstdint>
#include <string>

#include "repeater/core/command_line.h"
#include "repeater/core/device_choice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.c_str();  // the program gets a zero-terminated line
  const char* args = repeater::SkipProgramPath(line.c_str());
  repeater::CommandLine cl;
  repeater::StartPlan plan = repeater::PlanStart(args, cl);
  if (plan.error.size() > 255) __builtin_trap();
  if (cl.input.size() > 31 || cl.output.size() > 31 || cl.window_name.size() > 127 ||
      cl.close_instance.size() > 127 || cl.priority.size() > 19 || cl.chan_cfg.size() > 19)
    __builtin_trap();
  if (plan.action == repeater::StartAction::kShowWindow) {
    const repeater::Settings s = repeater::SettingsFrom(cl);
    if (!repeater::kRateRange.Contains(s.rate) || !repeater::kBitsRange.Contains(s.bits) ||
        !repeater::kChannelsRange.Contains(s.channels) ||
        !repeater::kBufferMsRange.Contains(s.buffer_ms) || !repeater::kPartsRange.Contains(s.parts))
      __builtin_trap();
    repeater::DeviceChoice c = repeater::ChooseDevices(cl, {"Velmora Virtual Audio"}, {"Speakers"}, 1);
    if (c.error.size() > 255) __builtin_trap();
  }
  return 0;
}

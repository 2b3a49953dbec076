// The command line comes from whoever starts the program: any bytes, any length.
#include <cstddef>
#include <cstdint>
#include <string>

#include "repeater/core/command_line.h"
#include "repeater/core/device_choice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.c_str();  // the program gets a zero-terminated line
  const char* args = velmora::repeater::SkipProgramPath(line.c_str());
  velmora::repeater::CommandLine cl;
  velmora::repeater::StartPlan plan = velmora::repeater::PlanStart(args, cl);
  if (plan.error.size() > 255) __builtin_trap();
  if (cl.input.size() > 31 || cl.output.size() > 31 || cl.windowName.size() > 127 ||
      cl.closeInstance.size() > 127 || cl.priority.size() > 19 || cl.chanCfg.size() > 19)
    __builtin_trap();
  if (plan.action == velmora::repeater::StartAction::kShowWindow) {
    const velmora::repeater::Settings s = velmora::repeater::SettingsFrom(cl);
    if (!velmora::repeater::kRateRange.Contains(s.rate) || !velmora::repeater::kBitsRange.Contains(s.bits) ||
        !velmora::repeater::kChannelsRange.Contains(s.channels) ||
        !velmora::repeater::kBufferMsRange.Contains(s.bufferMs) || !velmora::repeater::kPartsRange.Contains(s.parts))
      __builtin_trap();
    velmora::repeater::DeviceChoice c = velmora::repeater::ChooseDevices(cl, {"Velmora Virtual Audio"}, {"Speakers"}, 1);
    if (c.error.size() > 255) __builtin_trap();
  }
  return 0;
}

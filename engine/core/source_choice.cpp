#include "engine/core/source_choice.h"

namespace velmora::engine {

bool IsLoopbackDevice(const std::wstring& description) {
  return description.find(L"Virtual") != std::wstring::npos;
}

SourcePlan ChooseSource(const DeviceFacts& facts) {
  if (facts.loopbackListed) return {SoundSource::kLoopbackDevice, true};
  return {SoundSource::kPlaybackEndpoint, facts.defaultOutputIsLoopback};
}

bool DeviceRecheck::Due(uint64_t nowUs, uint32_t changes) {
  if (started_ && changes == changes_ && nowUs - lastUs_ < kPeriodUs) return false;
  started_ = true;
  lastUs_ = nowUs;
  changes_ = changes;
  return true;
}

}  // namespace velmora::engine

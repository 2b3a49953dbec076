#include "installer/core/output_test.h"

#include "installer/core/wizard_texts.h"

namespace velmora::installer {

size_t OutputTestCycle::Start() {
  state_ = kOutputTesting;
  next_ = 1;
  return 0;
}

std::optional<size_t> OutputTestCycle::Tick(size_t count) {
  if (state_ != kOutputTesting) return std::nullopt;
  if (next_ >= count) {
    state_ = kOutputTested;
    return std::nullopt;
  }
  return next_++;
}

std::wstring OutputStatusText(int32_t state, const std::wstring& nameUnderTest) {
  switch (state) {
    case kOutputWaiting:
      return kTextOutputWaiting;
    case kOutputTesting:
      return L"\"" + nameUnderTest + L"\"\r\nAudio Driver Testing....";
    case kOutputTested:
      return kTextOutputTested;
    default:
      return std::wstring();
  }
}

bool IsLoopbackOutput(const DeviceEntry& entry) { return NamesLoopbackDevice(entry.name); }

size_t SelectionAfterTest(const DeviceList& list, std::optional<size_t> userChoice, size_t last) {
  if (userChoice && *userChoice < list.size() && !IsLoopbackOutput(list[*userChoice])) return *userChoice;
  for (size_t i = 1; i < list.size(); ++i)
    if (!IsLoopbackOutput(list[i])) return i;
  if (!list.empty() && !IsLoopbackOutput(list[0])) return 0;
  return last;
}

}  // namespace velmora::installer

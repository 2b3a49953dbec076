// Fuzz target: the kernel-streaming repeater's device list from another
// process, read no further than its size, never more than 10 entries of 255
// characters.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "installer/core/device_lists.h"

namespace {
std::wstring Widen(std::string_view s) { return std::wstring(s.begin(), s.end()); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so a read past it is caught.
  std::vector<uint8_t> copy(data, data + size);
  const auto list = velmora::installer::ParseKsDeviceList(copy.data(), copy.size(), Widen);
  if (list.size() > velmora::installer::kMaxDevices) std::abort();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].name.size() > 255 || list[i].path.size() > 255 || list[i].index != static_cast<int32_t>(i) + 1)
      std::abort();
  }
  return 0;
}

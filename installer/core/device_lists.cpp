#include "installer/core/device_lists.h"

namespace velmora::installer {

DeviceList BuildMmeDeviceList(const std::vector<std::wstring>& productNames) {
  DeviceList list;
  for (size_t i = 0; i < productNames.size() && list.size() < kMaxDevices; ++i) {
    DeviceEntry e;
    e.name = productNames[i].substr(0, kMaxDeviceText);
    e.kind = kMmeDevice;
    e.index = static_cast<int32_t>(i);
    list.push_back(std::move(e));
  }
  return list;
}

DeviceList ParseKsDeviceList(const void* data, size_t size, WidenText widen) {
  DeviceList list;
  if (data == nullptr) return list;
  std::string_view text(static_cast<const char*>(data), size);
  // The repeater counts the terminating zero in the size; an unterminated
  // text from another process ends at the size instead.
  const size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  size_t at = 0;
  while (at <= text.size() && list.size() < kMaxDevices) {
    size_t comma = text.find(',', at);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view piece = text.substr(at, comma - at);
    at = comma + 1;
    if (piece.empty()) continue;
    const size_t colon = piece.find(':');
    const std::string_view name = piece.substr(0, colon);
    const std::string_view path = colon == std::string_view::npos ? std::string_view() : piece.substr(colon + 1);
    DeviceEntry e;
    e.name = widen(name.substr(0, kMaxDeviceText));
    e.path = widen(path.substr(0, kMaxDeviceText));
    e.name.resize(std::min(e.name.size(), kMaxDeviceText));
    e.path.resize(std::min(e.path.size(), kMaxDeviceText));
    e.kind = kKsDevice;
    e.index = static_cast<int32_t>(list.size()) + 1;
    list.push_back(std::move(e));
  }
  return list;
}

bool NamesLoopbackDevice(std::wstring_view description) {
  return description.find(L"Velmora Virtual") != std::wstring_view::npos ||
         description.find(L"Virtual") != std::wstring_view::npos;
}

bool DeviceScan::OnDevice(bool hasGuid, std::wstring_view description) {
  if (!hasGuid) return false;  // the primary sound driver entry
  if (handled_ >= kMaxReports) return false;
  ++handled_;
  if (NamesLoopbackDevice(description)) loopbackFound_ = true;
  return true;
}

}  // namespace velmora::installer

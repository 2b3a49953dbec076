#include "installer/core/control_request.h"

#include "contracts/names.h"

namespace velmora::installer {

std::array<uint8_t, kVolumeRequestBytes> VolumeControlRequest(uint32_t cable, bool on) {
  std::array<uint8_t, kVolumeRequestBytes> bytes{};
  const uint32_t version = contracts::kControlVersion;
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(version >> (8 * i));
    bytes[4 + i] = static_cast<uint8_t>(cable >> (8 * i));
  }
  bytes[8] = on ? 1 : 0;
  return bytes;
}

bool IsUsableControlInterface(uint32_t flags) { return (flags & 0x1) != 0 && (flags & 0x4) == 0; }

std::wstring ControlFileName(std::wstring_view interfacePath) {
  std::wstring name(interfacePath);
  name += L'\\';
  name += contracts::kControlReference;
  return name;
}

}  // namespace velmora::installer

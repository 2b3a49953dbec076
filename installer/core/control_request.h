// The request with which the wizard switches the loopback driver's "Volume
// control" on for the first cable, once at start-up and again when a driver
// installation has finished.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::installer {

inline constexpr size_t kVolumeRequestBytes = 12;

// Bytes 0..3 the interface version 3, 4..7 the cable number, byte 8 the
// switch; 9..11 unused (zero).
std::array<uint8_t, kVolumeRequestBytes> VolumeControlRequest(uint32_t cable, bool on);

// An interface of the control class counts when it is active and not removed
// (SPINT_ACTIVE 0x1, SPINT_REMOVED 0x4).
bool IsUsableControlInterface(uint32_t flags);

// The name to open: "<interface path>\<reference string>".
std::wstring ControlFileName(std::wstring_view interfacePath);

}  // namespace velmora::installer

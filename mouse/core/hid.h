// The mouse module's seam to the platform's HID access, and device discovery.
//
// Usage (Windows): std::unique_ptr<HidApi> hid = CreateSystemHidApi();   // mouse/win/mouse_win.h
//                  HidHandle h = kInvalidHidHandle; OpenMouse(*hid, hid->GetHidGuid(), h);
// Native tests implement HidApi in memory (mouse/core/tests/fake_hid.h).
//
// HidApi stands for the loaded HID library (hid.dll with HidD_GetHidGuid and
// HidD_SetFeature, either may be absent) plus the device-interface
// enumeration and the file calls that open and close an interface.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "contracts/names.h"

namespace velmora::mouse {

// Same layout as a Windows GUID.
struct HidGuid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t data4[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};
bool operator==(const HidGuid& x, const HidGuid& y);

// An open device interface; kInvalidHidHandle (the value of
// INVALID_HANDLE_VALUE) when closed.
using HidHandle = std::intptr_t;
constexpr HidHandle kInvalidHidHandle = -1;

// Interface paths of the mouse begin with this (compared ignoring case).
// "\\?\hid#vid_<vendor>&pid_<product>" of the mouse's ids, lower-case hex.
extern const wchar_t kMousePathPrefix[];
using contracts::kMouseVendorId;
using contracts::kMouseProductId;

class HidApi {
 public:
  virtual ~HidApi() = default;
  virtual bool HasGetHidGuid() const = 0;
  virtual bool HasSetFeature() const = 0;
  // The HID interface class; all zero when HidD_GetHidGuid is absent.
  virtual HidGuid GetHidGuid() = 0;
  // Calls visit with the path of each present interface of the class, in the
  // system's order, until visit returns false. Returns false when the
  // interface list itself cannot be had.
  virtual bool EnumerateInterfaces(const HidGuid& guid,
                                   const std::function<bool(const std::wstring& path)>& visit) = 0;
  // Opens an interface for writing (shared read/write); kInvalidHidHandle on failure.
  virtual HidHandle Open(const std::wstring& path) = 0;
  // HidD_SetFeature(handle, report, size).
  virtual bool SetFeature(HidHandle handle, const std::uint8_t* report, std::uint32_t size) = 0;
  virtual void Close(HidHandle handle) = 0;
};

// True when the first 25 characters of path are kMousePathPrefix ignoring case.
bool IsMousePath(const std::wstring& path);

// Discovery shared by both senders. If the interface list cannot be had the
// slot is left as it was; otherwise the slot becomes invalid and the first
// interface whose path matches is opened into it (the result may itself be
// invalid). Returns true when a matching interface was found and tried.
bool OpenMouse(HidApi& hid, const HidGuid& guid, HidHandle& slot);

}  // namespace velmora::mouse

// The wizard's two lists of real output devices and the DirectSound scan
// that tells whether the loopback driver is installed.
//
// MmeDeviceList: the wave mapper, then every waveOut device; an entry's
// index is what "MMEAudioIdx" gets (0 the mapper, k waveOut device k-1).
// KsDeviceList: the render devices the kernel-streaming repeater reports in
// its WM_COPYDATA text; an entry's index is its place in the repeater's own
// list, where 0 is "None", so the first device is 1 ("KSAudioIdx").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::installer {

inline constexpr size_t kMaxDevices = 10;
inline constexpr size_t kMaxDeviceText = 255;  // characters of a name or a path

enum DeviceKind : int32_t { kMmeDevice = 0, kKsDevice = 1 };

struct DeviceEntry {
  std::wstring name;
  std::wstring path;  // kernel-streaming entries only
  int32_t kind = kMmeDevice;
  int32_t index = 0;
};

using DeviceList = std::vector<DeviceEntry>;  // never more than kMaxDevices

// `productNames[0]` is the wave mapper's, then waveOut devices 0..n-1.
DeviceList BuildMmeDeviceList(const std::vector<std::wstring>& productNames);

// Converts 8-bit text of the repeater to UTF-16 (the shell uses the thread's
// ANSI code page).
using WidenText = std::wstring (*)(std::string_view text);

// Parses the repeater's device list: "name:path," for every device. Reads no
// further than `size` bytes (nor past a terminating zero within them), skips
// empty pieces, cuts names and paths to 255 bytes, keeps at most 10 entries;
// a piece without a colon becomes an entry with an empty path, so the
// entries keep the repeater's own numbering.
DeviceList ParseKsDeviceList(const void* data, size_t size, WidenText widen);

// The repeater's list is taken once per run; a second one changes nothing.
class KsListReceiver {
 public:
  // True (and from then on false) for the first list of the run.
  bool Accept() {
    if (received_) return false;
    received_ = true;
    return true;
  }
  bool Received() const { return received_; }

 private:
  bool received_ = false;
};

// A DirectSound output description names the loopback device when it holds
// "Velmora Virtual", or else "Virtual" (case-sensitive).
bool NamesLoopbackDevice(std::wstring_view description);

// The run-wide state of the DirectSound scans: at most 20 device reports are
// handled over all scans of a run; the loopback flag is never cleared.
class DeviceScan {
 public:
  static constexpr int kMaxReports = 20;
  // One report of the enumeration. True when the device is handled (it then
  // goes into the list of a test sound being made).
  bool OnDevice(bool hasGuid, std::wstring_view description);
  bool LoopbackFound() const { return loopbackFound_; }
  int ReportsHandled() const { return handled_; }

 private:
  int handled_ = 0;
  bool loopbackFound_ = false;
};

}  // namespace velmora::installer

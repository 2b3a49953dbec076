// DirectSound and MME for the wizard: the output device scan that finds the
// loopback device, the test sound "sample.wav", and MmeDeviceList.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>
#include <objbase.h>

#include <memory>
#include <string>
#include <vector>

#include "contracts/win/com_ptr_win.h"
#include "installer/core/device_lists.h"

namespace velmora::installer::win {

struct ScannedDevice {
  std::wstring description;
  GUID guid;
};

// One DirectSoundEnumerateW pass through the run-wide `scan`; the handled
// devices are appended to `list` when one is given.
void ScanOutputDevices(DeviceScan& scan, std::vector<ScannedDevice>* list);

class TestSound {
 public:
  // Scans again into its own list, makes the DirectSound 8 device on the
  // first device for `window` and loads "sample.wav" into one buffer.
  static std::unique_ptr<TestSound> Create(HWND window, DeviceScan& scan);
  ~TestSound();
  TestSound(const TestSound&) = delete;
  TestSound& operator=(const TestSound&) = delete;

  // From the start, once; restores a lost buffer first.
  void Play();
  void Stop();
  bool HasSound() const { return static_cast<bool>(buffer_); }
  const std::vector<ScannedDevice>& Devices() const { return devices_; }

 private:
  TestSound() = default;
  bool LoadSample();
  bool FillFromFile();

  std::vector<ScannedDevice> devices_;
  contracts::ComPtr<IDirectSound8> device_;
  contracts::ComPtr<IDirectSoundBuffer> buffer_;
  DWORD bufferBytes_ = 0;
  bool comReady_ = false;
};

// The wave mapper first, then every waveOut device.
DeviceList BuildMmeDeviceListFromSystem();

}  // namespace velmora::installer::win

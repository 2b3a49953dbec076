// Kernel-streaming device access on Windows: SetupAPI lists the audio
// filters, DeviceIoControl drives filters and pins, ksuser.dll creates pins.
#pragma once

#include <windows.h>

#include <string>

#include "repeater/core/ks_access.h"

namespace velmora::repeater {

class WinKsAccess : public KsAccess {
 public:
  ~WinKsAccess() override { Unload(); }
  std::vector<DeviceEntry> ListDevices(int direction) override;
  bool Load() override;
  void Unload() override;
  bool OpenEndpoint(DeviceEndpoint& ep, const std::string& path, const WaveFormatExtensible& fmt) override;
  bool SetPinState(DeviceEndpoint& ep, KsState state) override;
  bool GetPinPosition(DeviceEndpoint& ep, KsAudioPosition& pos) override;
  bool CreateWaveRtBuffer(DeviceEndpoint& ep, uint32_t size, uint8_t*& base, uint32_t& actual) override;
  bool PostPart(DeviceEndpoint& ep, StreamPart& part) override;
  PartStatus PartResult(DeviceEndpoint& ep, StreamPart& part) override;
  void CloseEndpoint(DeviceEndpoint& ep) override;
  uint32_t LastError() const override { return GetLastError(); }
  std::string ErrorText(uint32_t code) const override;

 private:
  typedef DWORD(WINAPI* KsCreatePinFn)(HANDLE, void*, ACCESS_MASK, HANDLE*);
  HMODULE ksuser_ = nullptr;
  KsCreatePinFn createPin_ = nullptr;
};

// The system's text of an error code, one line, the last-error value kept.
std::string SystemErrorText(uint32_t code);

}  // namespace velmora::repeater

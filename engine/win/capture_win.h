// DirectSound capture of the loopback device for the engine core.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <functional>

#include "contracts/win/com_ptr_win.h"
#include "engine/core/engine_seams.h"

namespace velmora::engine {

class DirectSoundCapture : public CaptureDevices, public CaptureBuffer, public CaptureWakes {
 public:
  void Enumerate(
      const std::function<void(const std::wstring&, const DeviceGuid*)>& add) override;
  bool CreateCapture(const DeviceGuid& guid) override;
  bool CreateNotificationEvent() override;
  bool StartWorker(std::function<void()> body) override;
  bool CreateBuffer(uint32_t bufferBytes) override;
  Status InstallNotifications(const uint32_t* offsets, int count) override;
  Status Start() override;
  Status Stop() override;
  Status GetCurrentPosition(uint32_t& capturePos, uint32_t& readPos) override;
  Status Lock(uint32_t offset, uint32_t bytes, const uint8_t*& p1, uint32_t& n1,
              const uint8_t*& p2, uint32_t& n2) override;
  Status Unlock(const uint8_t* p1, uint32_t n1, const uint8_t* p2, uint32_t n2) override;
  Wake WaitForNotification() override;

 private:
  static DWORD WINAPI WorkerProc(LPVOID self);

  contracts::ComPtr<IDirectSoundCapture> capture_;
  contracts::ComPtr<IDirectSoundCaptureBuffer> buffer_;
  contracts::ComPtr<IDirectSoundNotify> notify_;
  HANDLE event_ = nullptr;
  HANDLE worker_ = nullptr;
  std::function<void()> body_;
  WAVEFORMATEX format_{};
  DSBPOSITIONNOTIFY positions_[16]{};
};

}  // namespace velmora::engine

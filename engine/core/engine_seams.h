// The seams through which the engine core reaches the platform. The Windows
// shell (engine/win/) implements them with DirectSound, window messages and
// the system's threads; native tests implement them with scripted fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace velmora::engine {

// HRESULT-like status: negative is a failure.
using Status = int32_t;
constexpr Status kOk = 0;
constexpr Status kFail = static_cast<Status>(0x80004005u);  // E_FAIL

struct DeviceGuid {
  uint8_t bytes[16] = {};
};

// The loopback capture device, in three seams shaped by the capture engine's
// steps: the device scan and open, the looping buffer the pump reads, and
// the worker with the notifications that wake it. The Windows shell
// implements them together with DirectSound; CaptureSeams hands them over.

// The capture devices: listed at every scan, one opened.
class CaptureDevices {
 public:
  virtual ~CaptureDevices() = default;
  // Calls add for each capture device in enumeration order; guid is null for
  // the primary-driver entry. Enumeration always runs to its end.
  virtual void Enumerate(
      const std::function<void(const std::wstring& description, const DeviceGuid* guid)>& add) = 0;
  virtual bool CreateCapture(const DeviceGuid& guid) = 0;
};

// The opened device's looping buffer.
class CaptureBuffer {
 public:
  virtual ~CaptureBuffer() = default;
  // 44100 Hz, 16-bit, mono; a looping buffer of the given size. Releases any
  // earlier buffer and notification interface first.
  virtual bool CreateBuffer(uint32_t bufferBytes) = 0;
  virtual Status Start() = 0;  // looping
  virtual Status Stop() = 0;
  virtual Status GetCurrentPosition(uint32_t& capturePos, uint32_t& readPos) = 0;
  virtual Status Lock(uint32_t offset, uint32_t bytes, const uint8_t*& p1, uint32_t& n1,
                      const uint8_t*& p2, uint32_t& n2) = 0;
  virtual Status Unlock(const uint8_t* p1, uint32_t n1, const uint8_t* p2, uint32_t n2) = 0;
};

// The capture worker and what wakes it.
class CaptureWakes {
 public:
  virtual ~CaptureWakes() = default;
  // The worker's notification event (auto-reset, initially clear).
  virtual bool CreateNotificationEvent() = 0;
  // Query the buffer's notification interface and set the given byte
  // positions, each signalling the notification event.
  virtual Status InstallNotifications(const uint32_t* offsets, int count) = 0;
  // Starts a thread that runs body (the capture worker) once.
  virtual bool StartWorker(std::function<void()> body) = 0;
  enum class Wake { kNotified, kOther };
  // Blocks until the notification event is signalled or something else
  // (window messages) wakes the worker.
  virtual Wake WaitForNotification() = 0;
};

struct CaptureSeams {
  CaptureDevices& devices;
  CaptureBuffer& buffer;
  CaptureWakes& wakes;
};

// Window handle as a plain integer; 0 means none.
using WindowId = uintptr_t;

class RepeaterWindows {
 public:
  virtual ~RepeaterWindows() = default;
  virtual WindowId Find(const wchar_t* title) = 0;  // top-level window, no class
  virtual void Send(WindowId w, uint32_t msg, uintptr_t wParam, intptr_t lParam) = 0;
  virtual void Post(WindowId w, uint32_t msg, uintptr_t wParam, intptr_t lParam) = 0;
  // Start the program minimised ("open", no parameters, no directory).
  virtual void Launch(const wchar_t* path) = 0;
  virtual void SleepMs(int ms) = 0;
};

}  // namespace velmora::engine

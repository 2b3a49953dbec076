// Synchronous kernel-streaming requests on one overlapped handle (a filter or
// a pin). One event serves every request on the handle, made at the first
// request; requests from the window and the streaming thread on the same pin
// take turns, as they share that event.
#pragma once

#include <windows.h>

#include <cstdint>

namespace velmora::repeater {

class KsRequests {
 public:
  explicit KsRequests(HANDLE handle);
  ~KsRequests();
  KsRequests(const KsRequests&) = delete;
  KsRequests& operator=(const KsRequests&) = delete;

  // DeviceIoControl, waited for when the handle answers later. Leaves
  // GetLastError() as the driver left it.
  bool Ioctl(DWORD code, const void* in, DWORD inLen, void* out, DWORD outLen, DWORD* returned);

  HANDLE handle() const { return handle_; }

  // Events made for requests in this process so far (every handle).
  static uint32_t EventsCreated();

 private:
  HANDLE handle_;
  HANDLE event_ = nullptr;
  CRITICAL_SECTION lock_;
};

}  // namespace velmora::repeater

#include "repeater/win/ks_requests_win.h"

#include <atomic>
#include <cstring>

namespace velmora::repeater {

namespace {
std::atomic<uint32_t> g_events_created{0};
}  // namespace

KsRequests::KsRequests(HANDLE handle) : handle_(handle) { InitializeCriticalSection(&lock_); }

KsRequests::~KsRequests() {
  if (event_) CloseHandle(event_);
  DeleteCriticalSection(&lock_);
}

uint32_t KsRequests::EventsCreated() { return g_events_created.load(); }

bool KsRequests::Ioctl(DWORD code, const void* in, DWORD inLen, void* out, DWORD outLen, DWORD* returned) {
  EnterCriticalSection(&lock_);
  if (!event_) {
    event_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (event_) g_events_created.fetch_add(1);
  }
  if (!event_) {
    const DWORD e = GetLastError();
    LeaveCriticalSection(&lock_);
    SetLastError(e);
    return false;
  }
  OVERLAPPED ov;
  std::memset(&ov, 0, sizeof ov);
  ov.hEvent = event_;
  ResetEvent(event_);
  DWORD n = 0;
  BOOL ok = DeviceIoControl(handle_, code, const_cast<void*>(in), inLen, out, outLen, &n, &ov);
  DWORD err = ok ? ERROR_SUCCESS : GetLastError();
  if (!ok && err == ERROR_IO_PENDING) {
    ok = GetOverlappedResult(handle_, &ov, &n, TRUE);
    err = ok ? ERROR_SUCCESS : GetLastError();
  }
  LeaveCriticalSection(&lock_);
  if (returned) *returned = n;
  SetLastError(err);
  return ok != FALSE;
}

}  // namespace velmora::repeater

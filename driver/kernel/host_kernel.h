// The kernel host seams over the real kernel, one object behind all four:
// interrupt time with the timer and its DPC, spin locks and mutexes,
// non-paged pool, and the registry.
#pragma once

#include "driver/kernel/ks_prelude.h"
#include "driver/core/kernel_clock.h"
#include "driver/core/kernel_locks.h"
#include "driver/core/kernel_pool.h"
#include "driver/core/kernel_registry.h"

namespace velmora::driver::kernel {

class KernelHostKernel final : public velmora::driver::KernelClock,
                               public velmora::driver::KernelLocks,
                               public velmora::driver::KernelPool,
                               public velmora::driver::KernelRegistry {
 public:
  // KernelClock.
  uint64_t InterruptTime() override;
  void InitTimer(velmora::driver::TimerStorage* timer, velmora::driver::DpcRoutine routine, void* context) override;
  void SetTimer(velmora::driver::TimerStorage* timer, int64_t due100ns, uint32_t periodMs) override;
  bool CancelTimer(velmora::driver::TimerStorage* timer) override;
  uint32_t SetTimerResolution(uint32_t desired100ns, bool set) override;
  // KernelLocks.
  uintptr_t CurrentThread() override;
  void InitSpinLock(velmora::driver::SpinLockStorage* lock) override;
  uint8_t AcquireSpinLock(velmora::driver::SpinLockStorage* lock) override;
  void ReleaseSpinLock(velmora::driver::SpinLockStorage* lock, uint8_t oldIrql) override;
  void InitMutex(velmora::driver::MutexStorage* mutex) override;
  void WaitMutex(velmora::driver::MutexStorage* mutex) override;
  void ReleaseMutex(velmora::driver::MutexStorage* mutex) override;
  // KernelPool.
  void* AllocatePool(size_t bytes, uint32_t tag) override;
  void FreePool(void* p) override;
  // KernelRegistry.
  velmora::driver::NtStatus OpenKey(const char16_t* path, uint32_t access, velmora::driver::KeyHandle* key) override;
  velmora::driver::NtStatus CreateKey(const char16_t* path, uint32_t access, velmora::driver::KeyHandle* key) override;
  velmora::driver::NtStatus QueryValuePartial(velmora::driver::KeyHandle key, const char16_t* name, void* buffer, uint32_t length,
                                   uint32_t* resultLength) override;
  velmora::driver::NtStatus SetValue(velmora::driver::KeyHandle key, const char16_t* name, uint32_t type, const void* data,
                          uint32_t length) override;
  void CloseKey(velmora::driver::KeyHandle key) override;
};

// Pool helpers for the glue's own objects.
inline void* PoolAlloc(size_t bytes) { return ExAllocatePoolWithTag(NonPagedPool, bytes, velmora::driver::kPoolTag); }
inline void PoolFree(void* p) { ExFreePool(p); }

// A counted UNICODE_STRING over a NUL-terminated UTF-16 string.
inline UNICODE_STRING Unicode(const char16_t* s) {
  UNICODE_STRING u;
  RtlInitUnicodeString(&u, reinterpret_cast<PCWSTR>(s));
  return u;
}

}  // namespace velmora::driver::kernel
